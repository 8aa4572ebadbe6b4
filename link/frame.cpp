// Request frames: SOH LEN SEQ CMD data ENQ c1 c2 c3 c4 ETX.
#include <cstring>

#include "link/link_internal.h"

namespace talonar::link {

std::size_t BuildFrame(std::uint8_t seq, std::int32_t command, const char *data,
                       std::uint8_t *out) {
    const std::size_t length = data != nullptr ? ::strnlen(data, MaxDataText) : 0;
    const std::size_t covered = length + 4;  // LEN, SEQ, CMD, data, ENQ

    out[0] = SOH;
    out[1] = static_cast<std::uint8_t>(0x20 + covered);
    out[2] = static_cast<std::uint8_t>(0x20 + seq % 95);
    out[3] = static_cast<std::uint8_t>(command & 0xFF);
    if (length > 0) std::memcpy(out + 4, data, length);
    out[4 + length] = ENQ;

    std::uint32_t sum = 0;
    for (std::size_t i = 1; i <= covered; ++i) sum += out[i];
    // Four nibbles, most significant first, each as 0x30 + value.
    for (std::size_t k = 0; k < 4; ++k) {
        out[covered + 4 - k] = static_cast<std::uint8_t>(0x30 + (sum & 0x0F));
        sum >>= 4;
    }
    out[covered + 5] = ETX;
    return length + 10;
}

}  // namespace talonar::link
