// Drivers and invariants shared by the fuzz targets and the corpus replay
// test. Each Run* function takes one input, drives the link with it and
// returns an empty string when every invariant held, else what broke.
#pragma once

#include <fcntl.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "link/command_codes.h"
#include "link/link_internal.h"
#include "tests/support/link_state.h"

namespace talonar::fuzz {

using link::State;

inline constexpr std::uint32_t LinkBits = LinkFailureFlags;
// Bits that no status byte maps to.
inline constexpr std::uint32_t NeverSet = 0x00008000u | 0xE0000000u;

inline bool Inside(const char *p, const char *area, std::size_t size) {
    const auto a = reinterpret_cast<std::uintptr_t>(area);
    const auto q = reinterpret_cast<std::uintptr_t>(p);
    return q >= a && q < a + size;
}

// Zero-terminated somewhere between p and the end of the area.
inline bool EndedInside(const char *p, const char *area, std::size_t size) {
    if (!Inside(p, area, size)) return false;
    const std::size_t left = size - static_cast<std::size_t>(p - area);
    return std::memchr(p, '\0', left) != nullptr;
}

// Invariants of the record after a decode.
inline std::string CheckResult() {
    const RetData &r = State.Result;
    const std::uint32_t link = r.ErrorFlags & LinkBits;
    if (link != 0 && r.ErrorFlags != link) return "link bit together with other bits";
    if (link != 0 && (link & (link - 1)) != 0) return "more than one link bit";
    if (r.ErrorFlags & NeverSet) return "a bit that nothing maps to is set";
    if (r.FieldCount < 0 || r.FieldCount > MaxFields) return "FieldCount out of 0..20";
    for (int i = 0; i < r.FieldCount; ++i) {
        if (!EndedInside(r.Fields[i], State.RxData, sizeof State.RxData))
            return "field " + std::to_string(i) + " not ended inside the answer area";
    }
    for (int i = 0; i < StatusByteCount; ++i)
        if (r.StatusBytes[i] & 0x80) return "status byte with bit 7 set";
    if (r.NameText == nullptr || r.NameText[0] == '\0') return "NameText null or empty";
    if (r.AnswerText != State.AnswerCopy ||
        !EndedInside(r.AnswerText, State.AnswerCopy, sizeof State.AnswerCopy))
        return "AnswerText not ended inside the answer copy";
    if (std::strlen(r.AnswerText) > MaxAnswerText) return "AnswerText longer than 95";
    if ((r.AnswerText[0] == '\0') != (r.FieldCount == 0)) return "FieldCount disagrees with the text";
    if (r.SentData != State.SentDataCopy) return "SentData does not point at the sent copy";
    return {};
}

// Receiver input: segments of [command selector, length byte, bytes...].
// The command code is 32 + selector % 88; the low 7 bits of the length byte
// count the bytes fed during that command's wait, bit 7 puts a line error
// (receiver back to state 0) before them.
inline std::string RunReceiver(const std::uint8_t *data, std::size_t size) {
    link::ResetForTesting();
    std::size_t i = 0;
    while (i + 2 <= size) {
        const int command = 32 + data[i] % 88;
        const std::uint8_t lengthByte = data[i + 1];
        i += 2;
        std::size_t n = lengthByte & 0x7F;
        if (n > size - i) n = size - i;
        link::PrepareCommand(nullptr, 0, command, "");
        if (lengthByte & 0x80) State.RxState = 0;
        for (std::size_t k = 0; k < n; ++k) link::FeedByte(data[i + k]);
        i += n;
        link::DecodeAnswer();
        std::string failure = CheckResult();
        if (!failure.empty())
            return failure + " (command " + std::to_string(command) + ", input offset " +
                   std::to_string(i) + ")";
        if (State.Result.Command != command) return "Command not the one sent";
        if ((State.Result.ErrorFlags == FlagNoAnswer) != (State.Complete == 0))
            return "no-answer bit does not match the answer-complete flag";
        State.Complete = 1;  // as after delivery
    }
    return {};
}

inline std::uint16_t Sum16(const std::uint8_t *p, std::size_t n) {
    std::uint32_t s = 0;
    for (std::size_t k = 0; k < n; ++k) s += p[k];
    return static_cast<std::uint16_t>(s);
}

// A request frame checked against the layout, byte by byte.
inline std::string CheckFrame(const std::uint8_t *f, std::size_t length, std::uint8_t seq,
                              std::int32_t command, std::string_view expectedData) {
    if (length > link::MaxFrame) return "frame longer than 95";
    if (length < 10) return "frame shorter than 10";
    const std::size_t dataLength = length - 10;
    if (dataLength > MaxDataText) return "more than 85 data characters";
    if (dataLength != expectedData.size()) return "data length differs from the text";
    if (f[0] != 0x01 || f[length - 1] != 0x03 || f[4 + dataLength] != 0x05)
        return "control bytes out of place";
    if (f[1] != 0x20 + dataLength + 4) return "LEN inconsistent";
    if (f[2] != 0x20 + seq % 95) return "SEQ wrong";
    if (f[3] != static_cast<std::uint8_t>(command & 0xFF)) return "CMD wrong";
    if (std::memcmp(f + 4, expectedData.data(), dataLength) != 0) return "data bytes changed";
    const std::uint16_t sum = Sum16(f + 1, dataLength + 4);
    for (int k = 0; k < 4; ++k) {
        const int nibble = (sum >> (12 - 4 * k)) & 0xF;
        if (f[5 + dataLength + k] != 0x30 + nibble) return "checksum wrong";
    }
    return {};
}

inline std::string RunBuildFrame(const std::uint8_t *data, std::size_t size) {
    if (size < 5) return {};
    const std::uint8_t seq = data[0];
    std::int32_t command;
    std::memcpy(&command, data + 1, 4);
    const std::string text(reinterpret_cast<const char *>(data + 5), size - 5);
    // Exactly the room the caller promises, so a byte more is caught.
    std::vector<std::uint8_t> out(link::MaxFrame);
    const std::size_t length = link::BuildFrame(seq, command, text.c_str(), out.data());
    std::string_view sent(text.c_str());
    if (sent.size() > MaxDataText) sent = sent.substr(0, MaxDataText);
    return CheckFrame(out.data(), length, seq, command, sent);
}

// A port on /dev/null: writes go nowhere and every read ends at once, so
// the wait ends after its empty reads without any time passing. (A port
// that failed to open takes no command.)
inline void OpenNullDevice() {
    link::ResetForTesting();
    State.Port = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    State.Complete = 1;
}

inline int &Deliveries() {
    static int count = 0;
    return count;
}
inline void CountDelivery(RetData *) { ++Deliveries(); }

// What reached the wire for the last command accepted.
inline std::string CheckSent(std::int32_t command, std::string_view text) {
    if (std::strlen(State.SentDataCopy) > MaxDataText) return "sent copy longer than 85";
    if (text != State.SentDataCopy) return "sent text differs from the data text";
    const std::size_t length = std::strlen(State.SentDataCopy) + 10;
    return CheckFrame(State.TxFrame, length, State.Sequence, command, text);
}

// ReceiptTotal: [letter, 8 bytes of the amount, text...]. First with the
// link busy (it builds the text, then refuses): the port's state must not
// change at all, and the wrappers' buffer stays ended. Then for real,
// checking the wire.
inline std::string RunReceiptTotal(const std::uint8_t *data, std::size_t size) {
    if (size < 9) return {};
    const char letter = static_cast<char>(data[0]);
    double amount;
    std::memcpy(&amount, data + 1, 8);
    const std::string text(reinterpret_cast<const char *>(data + 9), size - 9);

    link::ResetForTesting();  // no port: refused after building
    static std::uint8_t before[sizeof(link::LinkState)];
    std::memcpy(before, &State, sizeof State);
    const std::int32_t refused = ReceiptTotal(nullptr, CountDelivery, 0, text.c_str(), letter, amount);
    if (refused != -1) return "accepted without a port";
    auto *after = reinterpret_cast<const std::uint8_t *>(&State);
    for (std::size_t k = 0; k < sizeof State; ++k)
        if (before[k] != after[k]) return "refused command wrote the port's state at offset " + std::to_string(k);

    OpenNullDevice();
    Deliveries() = 0;
    const std::int32_t rc = ReceiptTotal(nullptr, CountDelivery, 0, text.c_str(), letter, amount);
    if (rc == -1) {
        if (Deliveries() != 0) return "refused but delivered";
        return {};
    }
    if (rc != 0) return "result neither 0 nor -1";
    if (Deliveries() != 1) return "accepted but not delivered once";
    // text, tab, letter, amount with two decimals and "."
    const std::string_view sent = State.SentDataCopy;
    std::string failure = CheckSent(53, sent);
    if (!failure.empty()) return failure;
    const std::size_t textEnd = std::strlen(text.c_str());
    if (sent.substr(0, textEnd) != std::string_view(text.c_str()) || sent.size() < textEnd + 3 ||
        sent[textEnd] != '\t')
        return "text or tab not where expected";
    if (std::isfinite(amount)) {
        char expected[400];
        std::snprintf(expected, sizeof expected, "%.2f", amount);  // "C" locale here
        if (sent.substr(textEnd + 2) != expected) return "amount text differs from %.2f";
    }
    return {};
}

// ExecuteCommand with any code and data text: over 85 characters refused
// and nothing sent, else sent as given.
inline std::string RunExecute(const std::uint8_t *data, std::size_t size) {
    if (size < 4) return {};
    std::int32_t command;
    std::memcpy(&command, data, 4);
    const std::string text(reinterpret_cast<const char *>(data + 4), size - 4);
    OpenNullDevice();
    const std::uint8_t sequence = State.Sequence;
    Deliveries() = 0;
    const std::int32_t rc = ExecuteCommand(nullptr, CountDelivery, 0, command, text.c_str());
    const bool tooLong = std::strlen(text.c_str()) > MaxDataText;
    if (tooLong || !link::IsCommandCode(command)) {
        if (rc != -1 || Deliveries() != 0 || State.Sequence != sequence)
            return tooLong ? "over-long text not refused untouched" : "code outside the command range not refused untouched";
        return {};
    }
    if (rc != 0 || Deliveries() != 1) return "text that fits not run";
    std::string failure = CheckSent(command, text.c_str());
    if (!failure.empty()) return failure;
    return CheckResult();
}

// Data texts input: first byte chooses BuildFrame, ReceiptTotal or
// ExecuteCommand; the rest is theirs.
inline std::string RunDataTexts(const std::uint8_t *data, std::size_t size) {
    if (size < 1) return {};
    switch (data[0] % 3) {
        case 0: return RunBuildFrame(data + 1, size - 1);
        case 1: return RunReceiptTotal(data + 1, size - 1);
        default: return RunExecute(data + 1, size - 1);
    }
}

}  // namespace talonar::fuzz
