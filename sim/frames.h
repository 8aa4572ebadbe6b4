// Wire frames as the registrar sees them: building answers and requests and
// parsing requests byte by byte. Kept apart from the link on purpose.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/simulator.h"

namespace talonar::sim {

inline constexpr std::uint8_t kSoh = 0x01;
inline constexpr std::uint8_t kEtx = 0x03;
inline constexpr std::uint8_t kEot = 0x04;
inline constexpr std::uint8_t kEnq = 0x05;
inline constexpr std::uint8_t kNak = 0x15;

// Longest data text a request may carry.
inline constexpr int kMaxRequestData = 85;

// Appends the four checksum characters of the covered bytes [first, last).
void AppendChecksum(std::vector<std::uint8_t> &frame, std::size_t first, std::size_t last);

// Answer frame with the SEQ byte given as it goes on the wire (echoed from
// the request), status bytes taken as they are.
std::vector<std::uint8_t> BuildAnswerFrameRaw(std::uint8_t seqByte, int command,
                                              const std::string &data,
                                              const std::array<std::uint8_t, 6> &status);

// Takes the request bytes one at a time. A finished frame, good or bad, comes
// back from feed(); bytes outside a frame are skipped.
class RequestParser {
public:
    std::optional<Request> feed(std::uint8_t byte);
    void reset();
    bool inFrame() const { return state_ != State::Idle; }

private:
    enum class State { Idle, Len, Seq, Cmd, Data, Enq, Sum, Etx };
    Request finish(bool valid);
    void start();

    State state_ = State::Idle;
    Request current_;
    int length_ = 0;
    int sumChars_ = 0;
    bool bad_ = false;
};

}  // namespace talonar::sim
