/*
 * Builds request and answer frames and takes requests apart again, with one checksum routine
 * serving both directions. A request passes through RequestParser::feed, whose state says which
 * field the next byte belongs to; LEN fixes how many data bytes follow, and the sum is checked
 * once the closing byte is in. The parser keeps its partial frame between calls, so bytes must be
 * fed in the order they came off the line.
 */
#include "sim/frames.h"

#include <algorithm>

namespace talonar::sim {

namespace {

// Maps any int, negative ones included, to 0x20..0x7E: 95 wraps to 0x20, and -1 becomes 94, sent
// as 0x7E.
std::uint8_t SeqByte(int seq) {
    int v = seq % 95;
    if (v < 0) v += 95;
    return static_cast<std::uint8_t>(0x20 + v);
}

}  // namespace

void AppendChecksum(std::vector<std::uint8_t> &frame, std::size_t first, std::size_t last) {
    unsigned sum = 0;
    for (std::size_t i = first; i < last; ++i) sum += frame[i];
    // Four hex digits go out, the high one first, each added to 0x30: a sum of 0x01FA becomes 30
    // 31 3F 3A.
    for (int shift = 12; shift >= 0; shift -= 4)
        frame.push_back(static_cast<std::uint8_t>(0x30 + ((sum >> shift) & 0xF)));
}

std::vector<std::uint8_t> BuildAnswerFrameRaw(std::uint8_t seqByte, int command,
                                              const std::string &data,
                                              const std::array<std::uint8_t, 6> &status) {
    std::vector<std::uint8_t> f;
    f.reserve(data.size() + 17);
    f.push_back(kSoh);
    // LEN is 0x20 plus the count of bytes from LEN through ENQ: eleven besides the data, hence
    // 0x2B.
    f.push_back(static_cast<std::uint8_t>(0x2B + data.size()));
    f.push_back(seqByte);
    f.push_back(static_cast<std::uint8_t>(command));
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(kEot);
    f.insert(f.end(), status.begin(), status.end());
    f.push_back(kEnq);
    // The sum leaves out the 0x01 at index 0 and takes in the 0x05 just pushed, so it has to come
    // before the 0x03.
    AppendChecksum(f, 1, f.size());
    f.push_back(kEtx);
    return f;
}

std::vector<std::uint8_t> BuildAnswerFrame(int seq, int command, const std::string &data,
                                           const std::array<std::uint8_t, 6> &status) {
    return BuildAnswerFrameRaw(SeqByte(seq), command, data, status);
}

std::vector<std::uint8_t> BuildRequestFrame(int seq, int command, const std::string &data) {
    std::vector<std::uint8_t> f;
    f.reserve(data.size() + 10);
    f.push_back(kSoh);
    f.push_back(static_cast<std::uint8_t>(0x20 + data.size() + 4));
    f.push_back(SeqByte(seq));
    f.push_back(static_cast<std::uint8_t>(command));
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(kEnq);
    AppendChecksum(f, 1, f.size());
    f.push_back(kEtx);
    return f;
}

void RequestParser::reset() {
    state_ = State::Idle;
    current_ = Request{};
}

void RequestParser::start() {
    current_ = Request{};
    current_.raw.push_back(kSoh);
    length_ = 0;
    sumChars_ = 0;
    bad_ = false;
    state_ = State::Len;
}

Request RequestParser::finish(bool valid) {
    Request r = std::move(current_);
    r.valid = valid;
    current_ = Request{};
    state_ = State::Idle;
    return r;
}

std::optional<Request> RequestParser::feed(std::uint8_t b) {
    // Data bytes are counted by LEN, so any byte value may stand in the data;
    // elsewhere an 0x01 means the frame before it was cut short.
    if (b == kSoh && state_ != State::Data && state_ != State::Etx) {
        start();
        return std::nullopt;
    }
    switch (state_) {
    case State::Idle:
        return std::nullopt;
    case State::Len:
        current_.raw.push_back(b);
        // Takes off 0x20 and the four fixed bytes: 0x24 means no data, 0x79 the full 85. Outside
        // that range the frame ends here and its remaining bytes are skipped in Idle.
        length_ = b - 0x24;
        if (length_ < 0 || length_ > kMaxRequestData) return finish(false);
        state_ = State::Seq;
        return std::nullopt;
    case State::Seq:
        current_.raw.push_back(b);
        // The refusal waits for the end of the frame, so that its remaining bytes are still
        // consumed as part of it.
        if (b < 0x20) bad_ = true;
        current_.seq = b - 0x20;
        state_ = State::Cmd;
        return std::nullopt;
    case State::Cmd:
        current_.raw.push_back(b);
        current_.command = b;
        state_ = length_ > 0 ? State::Data : State::Enq;
        return std::nullopt;
    case State::Data:
        current_.raw.push_back(b);
        current_.data.push_back(static_cast<char>(b));
        if (static_cast<int>(current_.data.size()) == length_) state_ = State::Enq;
        return std::nullopt;
    case State::Enq:
        current_.raw.push_back(b);
        if (b != kEnq) bad_ = true;
        state_ = State::Sum;
        return std::nullopt;
    case State::Sum:
        current_.raw.push_back(b);
        if (++sumChars_ == 4) state_ = State::Etx;
        return std::nullopt;
    case State::Etx: {
        current_.raw.push_back(b);
        if (b != kEtx) {
            // A frame without its 0x03 is refused; an 0x01 in its place also
            // opens the next frame.
            Request r = finish(false);
            // Must follow finish(), which empties the frame and goes back to Idle.
            if (b == kSoh) start();
            return r;
        }
        // Without the four sum characters and the 0x03, these are the bytes from which the
        // sender's sum can be worked out anew.
        std::vector<std::uint8_t> expect(current_.raw.begin(), current_.raw.end() - 5);
        AppendChecksum(expect, 1, expect.size());
        bool sumOk = std::equal(expect.end() - 4, expect.end(), current_.raw.end() - 5);
        return finish(sumOk && !bad_);
    }
    }
    return std::nullopt;
}

}  // namespace talonar::sim
