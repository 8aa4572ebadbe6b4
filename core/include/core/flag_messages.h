// What the operator is told about an error-flag word: the first entry of
// the table whose bit is set. Bits without an entry are no error.
#pragma once

#include <cstdint>

namespace talonar::core {

// The message for `flags`, or null when no bit of the table is set.
const char *FlagMessageOf(std::uint32_t flags);

}  // namespace talonar::core
