// Registrar simulator: plays a fiscal registrar on the master side of a
// pseudo-terminal. The link opens the slave side (devicePath()) like a real
// serial port. Frames are built and parsed here on their own, without the
// link's code, so the two check each other.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/faults.h"

namespace talonar::sim {

enum class Receipt { None, Service, Fiscal, Refund };

// One request frame as it arrived on the line. A frame cut short by a new
// 0x01 (before its ETX position) or by a second of silence is dropped
// without a record or an answer.
struct Request {
    std::vector<std::uint8_t> raw;  // every byte of the frame, 0x01 to 0x03
    int seq = 0;                     // SEQ - 0x20
    int command = 0;
    std::string data;
    bool valid = false;  // LEN, checksum and ETX all right (else NAK answered)
};

struct Options {
    Receipt receipt = Receipt::None;
    long accumulated = 0;  // kopecks
    long paid = 0;         // kopecks
    // A payment that brings the paid amount up to the accumulated one closes
    // the fiscal or refund receipt at once, as some registrars do.
    bool closeOnFullPayment = false;
    // Answer only while the line is set to this rate (as the master side
    // sees the termios the slave side was given). At any other rate the
    // request is not understood, as on a real line at the wrong speed: the
    // command does not take effect and whatever the answer would have been
    // (a fault's too: nothing for a silent one) arrives garbled. 0: every
    // rate, for tests that are not about the line's speed.
    std::uint32_t onlySpeed = 0;
    // Append a record of the line to this file: "request" and the frame's
    // bytes for every request received, "reply" and the bytes for every
    // write to the line. Empty: no record.
    std::string recordPath = {};
    // Make the line the controlling terminal of a session of its own, held
    // by a small child process while the simulator lives. A program that
    // opens the line without O_NOCTTY as a session leader (Wine's server
    // does) then cannot take it as its own controlling terminal, and is not
    // hung up when the simulator ends.
    bool ownTerminal = false;
};

class Simulator {
public:
    // Opens the pseudo-terminal pair (slave set raw) and starts serving on a
    // thread of its own. Throws std::runtime_error when no pty can be had.
    explicit Simulator(const Options &options = {});
    ~Simulator();  // stops the thread and closes the pty
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    const std::string &devicePath() const;

    // Receipt model, in kopecks (closeOnFullPayment stays as it was).
    void setReceipt(Receipt receipt, long accumulated, long paid);
    Receipt receipt() const;
    long accumulated() const;
    long paid() const;

    // Replace the data text answered to a command (for example a 76 answer
    // with fewer than four fields); the model still changes as usual.
    // clearAnswerOverrides() goes back to the model's own answers.
    void overrideAnswer(int command, const std::string &data);
    void clearAnswerOverrides();

    // Faults are tried in the order added; the first that matches applies.
    void addFault(const FaultRule &rule);
    void clearFaults();

    // Requests received so far, in order.
    std::vector<Request> requests() const;
    void clearRequests();
    // Waits up to timeoutMs until at least n requests have arrived.
    bool waitForRequests(std::size_t n, int timeoutMs) const;

    // Writes bytes to the line at once, outside any answer.
    void sendRaw(const std::vector<std::uint8_t> &bytes);

    // The device disappears: the master side is closed, reads on the slave
    // fail from now on. `afterRequest`: do it as soon as the next request
    // has arrived, instead of now.
    void vanish(bool afterRequest = false);

    // Called on the simulator's thread with one line per request received
    // (command, data, what was answered). Empty: no log.
    void setLogger(std::function<void(const std::string &)> logger);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Frame helpers of the simulator's own (independent of the link).
std::vector<std::uint8_t> BuildAnswerFrame(int seq, int command, const std::string &data,
                                           const std::array<std::uint8_t, 6> &status);
std::vector<std::uint8_t> BuildRequestFrame(int seq, int command, const std::string &data);

}  // namespace talonar::sim
