// Request frames: SOH LEN SEQ CMD data ENQ c1 c2 c3 c4 ETX.
#include <cstring>

#include "link/link_internal.h"

namespace talonar::link {
namespace {

constexpr std::size_t DataOffset = 4;  // after SOH, LEN, SEQ and CMD

}  // namespace

std::size_t BuildFrame(std::uint8_t seq, std::int32_t command, const char *data,
                       std::uint8_t *out) {
    const std::size_t length = data != nullptr ? ::strnlen(data, MaxDataText) : 0;
    const std::size_t covered = length + RequestCoveredExtra;  // LEN, SEQ, CMD, data, ENQ

    out[0] = SOH;
    out[1] = static_cast<std::uint8_t>(LengthBase + covered);
    out[2] = static_cast<std::uint8_t>(SequenceBase + seq % SequenceModulus);
    out[3] = static_cast<std::uint8_t>(command & 0xFF);  // CMD is the code's low byte
    if (length > 0) std::memcpy(out + DataOffset, data, length);
    out[DataOffset + length] = ENQ;

    std::uint32_t sum = 0;
    for (std::size_t i = 1; i <= covered; ++i) sum += out[i];
    // The last checksum character carries the lowest nibble.
    for (std::size_t k = 0; k < ChecksumChars; ++k) {
        out[covered + ChecksumChars - k] = static_cast<std::uint8_t>(ChecksumDigitBase + sum % ChecksumRadix);
        sum /= ChecksumRadix;
    }
    out[covered + ChecksumChars + 1] = ETX;
    return length + RequestExtra;
}

}  // namespace talonar::link
