// Helpers shared by the link tests: byte vectors and a fresh link per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "link/link_internal.h"

namespace talonar::link::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes Text(const std::string &s) { return Bytes(s.begin(), s.end()); }

// A well-formed answer frame, built here from the layout rather than by the
// link, with the given status bytes.
inline Bytes AnswerFrame(std::uint8_t seq, std::uint8_t cmd, const std::string &data,
                         const std::uint8_t (&status)[6]) {
    Bytes covered{static_cast<std::uint8_t>(0x2B + data.size()), seq, cmd};
    covered.insert(covered.end(), data.begin(), data.end());
    covered.push_back(EOT);
    covered.insert(covered.end(), status, status + 6);
    covered.push_back(ENQ);
    unsigned sum = 0;
    for (std::uint8_t b : covered) sum += b;
    Bytes out;
    out.reserve(covered.size() + 6);
    out.push_back(SOH);
    for (std::uint8_t b : covered) out.push_back(b);
    for (int shift = 12; shift >= 0; shift -= 4)
        out.push_back(static_cast<std::uint8_t>(0x30 + ((sum >> shift) & 0xF)));
    out.push_back(ETX);
    return out;
}

inline Bytes AnswerFrame(std::uint8_t cmd, const std::string &data) {
    const std::uint8_t status[6] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    return AnswerFrame(0x21, cmd, data, status);
}

inline void Feed(const Bytes &bytes) {
    for (std::uint8_t b : bytes) FeedByte(b);
}

// A link as after program start, with a command begun (as if sent) so bytes
// can be fed by hand and decoded.
class LinkFixture : public ::testing::Test {
protected:
    void SetUp() override { ResetForTesting(); }
    void TearDown() override { ResetForTesting(); }

    static void Begin(int command, const char *data = "") {
        PrepareCommand(nullptr, 7, command, data);
    }
    static const RetData &Decode() {
        DecodeAnswer();
        return State.Result;
    }
    static std::vector<std::string> FieldsOf(const RetData &r) {
        std::vector<std::string> out;
        for (int i = 0; i < r.FieldCount; ++i) out.emplace_back(r.Fields[i]);
        return out;
    }
};

}  // namespace talonar::link::test
