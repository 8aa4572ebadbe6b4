// Helpers shared by the link tests: byte vectors and a fresh link per test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "link/c_interface.h"
#include "link/link_internal.h"
#include "tests/support/link_state.h"
#include "sim/frames.h"

namespace talonar::link::test {

using Bytes = std::vector<std::uint8_t>;

// A trace for the C interface's port, kept by these tests.
inline link::Trace &TestTrace() {
    static link::Trace trace;
    return trace;
}
inline bool StartTrace(const char *path, int *systemCode) {
    TheCInterface().port.SetTrace(&TestTrace());
    return TestTrace().Open(path, systemCode);
}
inline void StopTrace() { TestTrace().Close(); }
inline int TraceWriteError() { return TestTrace().WriteError(); }


inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A well-formed answer frame, built by the simulator's own code rather
// than by the link, with the given SEQ byte and status bytes.
inline Bytes AnswerFrame(std::uint8_t seq, std::uint8_t cmd, const std::string &data,
                         const std::uint8_t (&status)[6]) {
    std::array<std::uint8_t, 6> bytes{};
    std::copy(status, status + 6, bytes.begin());
    return sim::BuildAnswerFrameRaw(seq, cmd, data, bytes);
}

// The SEQ byte of the request last begun.
inline std::uint8_t CurrentSeq() { return static_cast<std::uint8_t>(SequenceBase + State.Sequence % SequenceModulus); }

// An answer to the request last begun, as far as its SEQ goes.
inline Bytes AnswerFrame(std::uint8_t cmd, const std::string &data) {
    const std::uint8_t status[6] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    return AnswerFrame(CurrentSeq(), cmd, data, status);
}

inline void Feed(const Bytes &bytes) {
    for (std::uint8_t b : bytes) FeedByte(State, b);
}

// A link as after program start, with a command begun (as if sent) so bytes
// can be fed by hand and decoded.
class LinkFixture : public ::testing::Test {
protected:
    void SetUp() override { ResetForTesting(); }
    void TearDown() override { ResetForTesting(); }

    static void Begin(int command, const char *data = "") {
        PrepareCommand(State, 7, command, data);
    }
    // Begins a command whose request carries the SEQ byte `seq`.
    static void BeginWithSeq(int command, std::uint8_t seq, const char *data = "") {
        State.Sequence = static_cast<std::uint8_t>(seq - SequenceBase - 1);
        Begin(command, data);
    }
    static const RetData &Decode() {
        DecodeAnswer(State);
        return State.Result;
    }
    static std::vector<std::string> FieldsOf(const RetData &r) {
        std::vector<std::string> out;
        for (int i = 0; i < r.FieldCount; ++i) out.emplace_back(r.Fields[i]);
        return out;
    }
};

}  // namespace talonar::link::test
