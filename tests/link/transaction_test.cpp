// The transaction over a real pseudo-terminal: what goes on the wire, the
// waiting rules, delivery and refusals.
#include <sys/file.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>

#include "link/command_codes.h"
#include "link/line_speeds.h"
#include "link/serial_port.h"
#include "link_test_util.h"
#include "pty_peer.h"

namespace talonar::link::test {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<RetData> delivered;
void Collect(RetData *r) { delivered.push_back(*r); }
std::vector<RetData> stolen;
void Steal(RetData *r) { stolen.push_back(*r); }

// Holds a delivery open until the test has tried the link from its own
// thread.
struct Gate {
    std::promise<void> entered;
    std::promise<void> released;
};
Gate *gate = nullptr;
void HoldDelivery(RetData *r) {
    delivered.push_back(*r);
    gate->entered.set_value();
    (void)gate->released.get_future().wait_for(std::chrono::seconds(5));
}

// The answer to `request`, with its SEQ byte: the link's count belongs to
// the thread running the command and is not read while it runs.
Bytes AnswerTo(const Bytes &request, std::uint8_t cmd, const std::string &data) {
    const std::uint8_t status[6] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    return AnswerFrame(request.size() > 2 ? request[2] : 0, cmd, data, status);
}

double MsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

class Transaction : public ::testing::Test {
protected:
    void SetUp() override {
        ResetForTesting();
        delivered.clear();
        stolen.clear();
        ::setenv("TALONAR_COM5", peer.Path().c_str(), 1);
    }
    void TearDown() override {
        ResetForTesting();
        ::unsetenv("TALONAR_COM5");
    }
    void Open() { ASSERT_GE(OpenPort(5, 115200), 0); }

    // Runs a command on another thread while the test plays the registrar.
    std::future<int> Start(int command, const char *data) {
        return std::async(std::launch::async, [=] {
            return ExecuteCommand(nullptr, Collect, 0, command, data);
        });
    }

    PtyPeer peer;
};

TEST_F(Transaction, RequestBytesOnTheWireAndAnswerDecoded) {
    Open();
    auto done = Start(39, "");
    EXPECT_EQ(peer.ReadFrame(), (Bytes{0x01, 0x24, 0x21, 0x27, 0x05, 0x30, 0x30, 0x37, 0x31, 0x03}));
    peer.Write(AnswerFrame(0x21, 39, "", {0x80, 0x80, 0xA0, 0x80, 0x80, 0x80}));
    ASSERT_EQ(done.get(), 0);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].ErrorFlags, static_cast<std::uint32_t>(FlagNonFiscalReceiptOpen));
    EXPECT_EQ(delivered[0].Command, 39);

    // The second request carries the next sequence value; closing and
    // opening again does not restart the count.
    ClosePort();
    Open();
    done = Start(76, "T");
    const Bytes second = peer.ReadFrame();
    EXPECT_EQ(second, (Bytes{0x01, 0x25, 0x22, 0x4C, 0x54, 0x05, 0x30, 0x30, 0x3E, 0x3C, 0x03}));
    peer.Write(AnswerTo(second, 76, "0,0,12345,5000"));
    ASSERT_EQ(done.get(), 0);
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[1].ErrorFlags, 0u);
    ASSERT_EQ(delivered[1].FieldCount, 4);
    EXPECT_STREQ(delivered[1].Fields[2], "12345");
    EXPECT_STREQ(delivered[1].Fields[3], "5000");
}

TEST_F(Transaction, EveryByteValuePassesUnchanged) {
    Open();
    std::string data;
    for (int b = 1; b < 256; ++b) {
        if (b == 0x11 || b == 0x13 || b == '\r' || b == '\n' || b == 0x7F || b == 0xFF || b < 0x20 || b > 0x7E)
            data.push_back(static_cast<char>(b));
        if (data.size() == 85) break;
    }
    auto done = Start(42, data.c_str());
    const Bytes frame = peer.Read(data.size() + 10);
    ASSERT_EQ(frame.size(), data.size() + 10);
    EXPECT_EQ(std::string(frame.begin() + 4, frame.begin() + 4 + static_cast<long>(data.size())), data);
    std::string answer;
    for (int b = 0x04; b < 0x100 && answer.size() < 95; ++b)
        if (b != 0x01 && b != 0x03 && b != 0x15) answer.push_back(static_cast<char>(b));
    peer.Write(AnswerTo(frame, 42, answer));
    ASSERT_EQ(done.get(), 0);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].ErrorFlags, 0u);
    EXPECT_EQ(std::string(delivered[0].AnswerText), answer);
}

// The command returns one quiet read (100 ms) after the last byte, and an
// answer that arrives within that time replaces the first.
TEST_F(Transaction, QuietRuleAndSecondAnswerWithinIt) {
    Open();
    auto done = Start(76, "T");
    const Bytes request = peer.ReadFrame();
    peer.Write(AnswerTo(request, 76, "1,1,100,0"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    peer.Write(AnswerTo(request, 76, "1,1,200,0"));
    const auto lastByte = Clock::now();
    ASSERT_EQ(done.get(), 0);
    const double after = MsSince(lastByte);
    EXPECT_GE(after, 80.0);
    EXPECT_LT(after, 1000.0);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_STREQ(delivered[0].Fields[2], "200");
}

double CpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

TEST_F(Transaction, SilenceEndsAfterFiftyEmptyReads) {
    Open();
    const auto start = Clock::now();
    const double cpuBefore = CpuSeconds();
    auto done = Start(74, "X");
    ASSERT_EQ(done.get(), 0);
    const double took = MsSince(start);
    // The wait sleeps in the system; a spinning loop would burn seconds.
    EXPECT_LT(CpuSeconds() - cpuBefore, 0.5);
    EXPECT_GE(took, 4500.0);
    EXPECT_LT(took, 8000.0);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].ErrorFlags, static_cast<std::uint32_t>(FlagNoAnswer));
}

TEST_F(Transaction, NakEndsAtTheNextQuietRead) {
    Open();
    auto done = Start(74, "X");
    peer.ReadFrame();
    peer.Write({NAK});
    ASSERT_EQ(done.get(), 0);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].ErrorFlags, static_cast<std::uint32_t>(FlagNak));
}

TEST_F(Transaction, DeviceVanishingEndsTheCommandPromptly) {
    Open();
    const auto start = Clock::now();
    auto done = Start(74, "X");
    peer.ReadFrame();
    peer.Write({SOH, 0x2B, 0x21});  // half an answer, then the device is gone
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    peer.Vanish();
    ASSERT_EQ(done.get(), 0);
    EXPECT_LT(MsSince(start), 2000.0);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].ErrorFlags, static_cast<std::uint32_t>(FlagNoAnswer));
    EXPECT_EQ(State.RxState, RxAwaitSoh);  // a failed read restarts the receiver
}

TEST_F(Transaction, LateEtxOfTheLastAnswerIsNotTakenForTheNext) {
    Open();
    SetWaitCap(400);  // the first wait only has to end
    auto done = Start(74, "X");
    const Bytes frame = AnswerTo(peer.ReadFrame(), 74, "");
    peer.Write(Bytes(frame.begin(), frame.end() - 1));
    ASSERT_EQ(done.get(), 0);
    EXPECT_EQ(delivered.back().ErrorFlags, static_cast<std::uint32_t>(FlagNoAnswer));

    done = Start(74, "X");
    peer.ReadFrame();
    peer.Write({ETX});
    ASSERT_EQ(done.get(), 0);
    // It ended the earlier request's frame: no answer to this one.
    EXPECT_EQ(delivered.back().ErrorFlags, static_cast<std::uint32_t>(FlagNoAnswer));
}

TEST_F(Transaction, StreamingLineIsCutOffAtTheCap) {
    Open();
    SetWaitCap(600);
    std::atomic<bool> stop{false};
    std::thread noise([&] {
        while (!stop) {
            peer.Write({0x55, 0x55, 0x55, 0x55});
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const auto start = Clock::now();
    auto done = Start(74, "X");
    const int rc = done.get();
    const double took = MsSince(start);
    stop = true;
    noise.join();
    EXPECT_EQ(rc, 0);
    EXPECT_GE(took, 550.0);
    EXPECT_LT(took, 3000.0);
    EXPECT_EQ(delivered.back().ErrorFlags, static_cast<std::uint32_t>(FlagNoAnswer));
}

TEST_F(Transaction, Refusals) {
    // Before the first OpenPort: refused, nothing written, nothing delivered.
    EXPECT_EQ(ExecuteCommand(nullptr, Collect, 0, 74, "X"), -1);
    EXPECT_EQ(GetRegistrarStatus(nullptr, Collect, 0, 1), -1);
    Open();
    // A data text over 85 characters.
    const std::string tooLong(86, 'A');
    EXPECT_EQ(ExecuteCommand(nullptr, Collect, 0, 42, tooLong.c_str()), -1);
    EXPECT_EQ(ReceiptTotal(nullptr, Collect, 0, "", 'P', 1e90), -1);
    EXPECT_EQ(ReceiptTotal(nullptr, Collect, 0, std::string(84, 'x').c_str(), 'P', 1), -1);
    // While another command waits: refused, and its callback does not take
    // the running command's record.
    auto done = Start(74, "X");
    peer.ReadFrame();
    EXPECT_EQ(ExecuteCommand(nullptr, Steal, 0, 76, "T"), -1);
    EXPECT_EQ(ReceiptTotal(nullptr, Steal, 0, "", 'P', 1), -1);
    peer.Write({NAK});
    EXPECT_EQ(done.get(), 0);
    EXPECT_EQ(delivered.size(), 1u);
    EXPECT_TRUE(stolen.empty());
    EXPECT_STREQ(State.Result.SentData, "X");  // the refused data went nowhere
    EXPECT_EQ(State.Sequence, 1);  // refused commands took no sequence value
    // From another thread while the record is being delivered: the record
    // under the callback is not overwritten, the port not closed under it.
    Gate held;
    gate = &held;
    auto holding = std::async(std::launch::async, [] { return ExecuteCommand(nullptr, HoldDelivery, 0, 74, "X"); });
    peer.ReadFrame();
    peer.Write({NAK});
    ASSERT_EQ(held.entered.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(ExecuteCommand(nullptr, Steal, 0, 76, "T"), -1);
    EXPECT_EQ(OpenPort(5, 115200), -1);
    ClosePort();
    held.released.set_value();
    EXPECT_EQ(holding.get(), 0);
    EXPECT_TRUE(peer.Read(1, 100).empty());
    EXPECT_TRUE(stolen.empty());
    EXPECT_EQ(delivered.size(), 2u);
    EXPECT_EQ(serial::Open(peer.Path().c_str(), 9600), -1);  // still the link's
    // After ClosePort.
    ClosePort();
    EXPECT_EQ(ExecuteCommand(nullptr, Collect, 0, 74, "X"), -1);
    EXPECT_EQ(delivered.size(), 2u);
    EXPECT_TRUE(peer.Read(1, 100).empty());
}

// OpenPort and ClosePort from another thread while a command waits are
// refused and change nothing: the command still takes its own answer, the
// port stays open.
TEST_F(Transaction, OpenAndCloseFromAnotherThreadWhileACommandWaits) {
    PtyPeer other;
    ::setenv("TALONAR_COM6", other.Path().c_str(), 1);
    struct Case {
        const char *name;
        void (*call)();
    };
    const Case cases[] = {
        {"OpenPort, the same port", [] { EXPECT_EQ(OpenPort(5, 115200), -1); }},
        {"OpenPort, another port", [] { EXPECT_EQ(OpenPort(6, 9600), -1); }},
        {"OpenPort, no such port", [] { EXPECT_EQ(OpenPort(0, 9600), -1); }},
        {"ClosePort", [] { ClosePort(); }},
    };
    Open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        delivered.clear();
        auto done = Start(76, "T");
        const Bytes request = peer.ReadFrame();
        c.call();
        // Past a quiet read: a port reopened or closed under the wait would
        // have ended it by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        peer.Write(AnswerTo(request, 76, "1,1,300,0"));
        ASSERT_EQ(done.get(), 0);
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_EQ(delivered[0].ErrorFlags, 0u);
        ASSERT_EQ(delivered[0].FieldCount, 4);
        EXPECT_STREQ(delivered[0].Fields[2], "300");
        EXPECT_EQ(serial::Open(peer.Path().c_str(), 9600), -1);
        const int free = serial::Open(other.Path().c_str(), 9600);
        EXPECT_GE(free, 0);
        if (free >= 0) serial::Close(free);
    }
    ClosePort();
    ::unsetenv("TALONAR_COM6");
}

// A chain of commands, each started from inside the delivery of the one
// before, by the callback or by the posting hook.
constexpr std::int32_t ChainCodes[] = {74, 76, 107};
std::size_t chainNext = 0;
std::vector<int> chainResults;
std::vector<std::string> chainLog;
int chainWindow = 0;

void ChainByCallback(RetData *r);
void ChainByHook(WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t);

// Starts the chain's next command the way `viaHook` says.
void StartNextInChain(bool viaHook) {
    if (chainNext == std::size(ChainCodes)) return;
    const std::int32_t code = ChainCodes[chainNext++];
    chainResults.push_back(viaHook ? ExecuteCommand(&chainWindow, nullptr, 0, code, "")
                                   : ExecuteCommand(nullptr, ChainByCallback, 0, code, ""));
}

// Logs the record, starts the next command, logs the end of its delivery.
// The record is the link's one, overwritten by the next command: what is
// logged is read first.
void OnChainRecord(const RetData *r, bool viaHook) {
    const std::string code = std::to_string(r->Command);
    chainLog.push_back(code + (r->FieldCount > 0 ? ": " + std::string(r->Fields[0]) : ""));
    StartNextInChain(viaHook);
    chainLog.push_back("end " + code);
}

void ChainByCallback(RetData *r) { OnChainRecord(r, false); }
void ChainByHook(WindowHandle window, std::uint32_t message, std::uintptr_t, std::intptr_t lParam) {
    EXPECT_EQ(window, &chainWindow);
    EXPECT_EQ(message, static_cast<std::uint32_t>(ResultMessage));
    OnChainRecord(reinterpret_cast<const RetData *>(lParam), true);
}

TEST_F(Transaction, CommandsChainedFromInsideTheDelivery) {
    for (const bool viaHook : {false, true}) {
        SCOPED_TRACE(viaHook ? "posting hook" : "callback");
        ResetForTesting();
        if (viaHook) SetPostMessageHook(ChainByHook);
        Open();
        chainNext = 0;
        chainResults.clear();
        chainLog.clear();
        auto chain = std::async(std::launch::async, [=] { StartNextInChain(viaHook); });
        for (const std::int32_t code : ChainCodes) {
            const Bytes request = peer.ReadFrame();
            ASSERT_GT(request.size(), 3u);
            EXPECT_EQ(request[3], code);
            peer.Write(AnswerTo(request, static_cast<std::uint8_t>(code), std::to_string(code * 10)));
        }
        ASSERT_EQ(chain.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(chainResults, (std::vector<int>{0, 0, 0}));
        // Each delivery nests in the one before.
        EXPECT_EQ(chainLog, (std::vector<std::string>{"74: 740", "76: 760", "107: 1070", "end 107", "end 76",
                                                      "end 74"}));
        EXPECT_EQ(State.Sequence, 3);
        EXPECT_TRUE(peer.Read(1, 100).empty());
    }
}

// OpenPort and ClosePort from inside the callback: the command delivered is
// over, so they act as from outside.
int fromDelivery = -2;
void CloseFromDelivery(RetData *r) {
    delivered.push_back(*r);
    ClosePort();
    fromDelivery = ExecuteCommand(nullptr, Steal, 0, 76, "T");
}
void OpenFromDelivery(RetData *r) {
    delivered.push_back(*r);
    fromDelivery = OpenPort(6, 9600);
}

TEST_F(Transaction, OpenAndCloseFromInsideTheCallback) {
    PtyPeer other;
    ::setenv("TALONAR_COM6", other.Path().c_str(), 1);
    Open();
    auto done = std::async(std::launch::async, [] { return ExecuteCommand(nullptr, CloseFromDelivery, 0, 74, "X"); });
    peer.ReadFrame();
    peer.Write({NAK});
    EXPECT_EQ(done.get(), 0);
    EXPECT_EQ(fromDelivery, -1);  // closed: the command after it had no port
    EXPECT_TRUE(stolen.empty());
    EXPECT_TRUE(peer.Read(1, 100).empty());
    int free = serial::Open(peer.Path().c_str(), 9600);
    EXPECT_GE(free, 0);
    if (free >= 0) serial::Close(free);

    Open();
    done = std::async(std::launch::async, [] { return ExecuteCommand(nullptr, OpenFromDelivery, 0, 74, "X"); });
    peer.ReadFrame();
    peer.Write({NAK});
    EXPECT_EQ(done.get(), 0);
    EXPECT_GE(fromDelivery, 0);
    EXPECT_EQ(serial::Open(other.Path().c_str(), 9600), -1);  // the link's now
    free = serial::Open(peer.Path().c_str(), 9600);
    EXPECT_GE(free, 0);
    if (free >= 0) serial::Close(free);
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[1].ErrorFlags, static_cast<std::uint32_t>(FlagNak));
    ClosePort();
    ::unsetenv("TALONAR_COM6");
}

// Codes that are no command, each with the data text of a payment: 309's
// low byte is the payment's 53, 0x120 + 53's is 85, another command.
constexpr std::int32_t NoCommandCodes[] = {31, 120, 309, -1, 0x120 + 53};
constexpr char PaymentText[] = "\tP1.00";

// A code outside the command range is refused unsent, the link as it was:
// no sequence value taken, the record and the registered callback kept.
// The next command and both ends of the range go out as given.
TEST_F(Transaction, CodeOutsideTheCommandRangeIsRefusedUnsent) {
    Open();
    auto done = Start(74, "X");
    peer.ReadFrame();
    peer.Write({NAK});
    ASSERT_EQ(done.get(), 0);
    for (const std::int32_t code : NoCommandCodes) {
        SCOPED_TRACE(code);
        EXPECT_EQ(ExecuteCommand(nullptr, Steal, 0, code, PaymentText), -1);
        EXPECT_TRUE(peer.Read(1, 100).empty());
    }
    EXPECT_TRUE(stolen.empty());
    EXPECT_EQ(State.Sequence, 1);
    EXPECT_STREQ(State.Result.SentData, "X");
    EXPECT_EQ(State.Result.Command, 74);

    int window = 0;
    for (const std::int32_t code : {std::int32_t{CodeReceiptTotal}, FirstCommandCode, LastCommandCode}) {
        SCOPED_TRACE(code);
        // With a window given, the record goes to the callback still registered.
        auto next = std::async(std::launch::async,
                               [&] { return ExecuteCommand(&window, nullptr, 0, code, PaymentText); });
        const Bytes frame = peer.ReadFrame();
        ASSERT_GT(frame.size(), 3u);
        EXPECT_EQ(frame[3], code);
        peer.Write({NAK});
        EXPECT_EQ(next.get(), 0);
        EXPECT_EQ(delivered.back().Command, code);
        EXPECT_STREQ(delivered.back().SentData, PaymentText);
    }
    EXPECT_EQ(delivered.size(), 4u);
    EXPECT_TRUE(stolen.empty());
}

std::vector<std::pair<std::uint32_t, std::intptr_t>> posted;
void Post(WindowHandle, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    posted.emplace_back(message, static_cast<std::intptr_t>(wParam));
    EXPECT_EQ(lParam, reinterpret_cast<std::intptr_t>(&State.Result));
}

TEST_F(Transaction, CallbackRegistrationAndPosting) {
    posted.clear();
    SetPostMessageHook(Post);
    Open();
    int window = 0;
    auto run = [&](WindowHandle w, ResultCallback cb, int cmd) {
        auto done = std::async(std::launch::async, [=] { return ExecuteCommand(w, cb, 0, cmd, "X"); });
        peer.ReadFrame();
        peer.Write({NAK});
        EXPECT_EQ(done.get(), 0);
    };
    run(nullptr, Collect, 74);            // registers Collect
    run(&window, nullptr, 75);            // a window given: still Collect
    EXPECT_EQ(delivered.size(), 2u);
    EXPECT_TRUE(posted.empty());
    run(nullptr, nullptr, 76);            // removes the registration: posted
    run(nullptr, reinterpret_cast<ResultCallback>(0xFFFF), 77);  // not an address
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0], (std::pair<std::uint32_t, std::intptr_t>{ResultMessage, 76}));
    EXPECT_EQ(posted[1].second, 77);
    EXPECT_EQ(delivered.size(), 2u);
}

TEST_F(Transaction, ExclusiveOpen) {
    Open();
    // Again through the link: the port open is closed first, then opened anew.
    EXPECT_NE(OpenPort(5, 115200), -1);
    // Directly from this process.
    EXPECT_EQ(serial::Open(peer.Path().c_str(), 9600), -1);
    // From another process.
    const pid_t child = ::fork();
    if (child == 0) _exit(serial::Open(peer.Path().c_str(), 9600) == -1 ? 0 : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(Transaction, OpenPortReleasesThePortAlreadyOpen) {
    Open();
    ::setenv("TALONAR_COM6", "/dev/does-not-exist", 1);
    EXPECT_EQ(OpenPort(6, 9600), -1);
    // The first port is free again, not held out of reach till the end.
    const int again = serial::Open(peer.Path().c_str(), 9600);
    EXPECT_GE(again, 0);
    if (again >= 0) serial::Close(again);
}

TEST_F(Transaction, OpenFailures) {
    EXPECT_EQ(OpenPort(5, 12345), -1);  // a rate the system cannot set
    ::setenv("TALONAR_COM5", "/dev/does-not-exist", 1);
    EXPECT_EQ(OpenPort(5, 9600), -1);
    EXPECT_EQ(OpenPort(0, 9600), -1);
    // No port open after a failed open: commands are refused, nothing delivered.
    EXPECT_EQ(GetTransactionStatus(nullptr, Collect, 0, 1), -1);
    EXPECT_TRUE(delivered.empty());
    // The failed open with a bad rate released the device again.
    ::setenv("TALONAR_COM5", peer.Path().c_str(), 1);
    EXPECT_GE(OpenPort(5, 9600), 0);
}

// Every rate of the list opens, the same list as on Windows; any other is
// refused, 0 (hang-up) and rates the system has a name for included.
TEST_F(Transaction, OnlyTheListedRatesOpen) {
    Port port;
    for (const std::uint32_t rate : serial::LineSpeeds) {
        EXPECT_EQ(port.Open(peer.Path().c_str(), rate), PortResult::Ok) << rate;
    }
    for (const std::uint32_t rate : {0u, 300u, 12345u, 14400u, 2000000u}) {
        EXPECT_EQ(port.Open(peer.Path().c_str(), rate), PortResult::Speed) << rate;
        EXPECT_EQ(port.SystemCode(), EINVAL) << rate;
        EXPECT_FALSE(port.IsOpen()) << rate;
    }
}

int OpenDescriptors() {
    int n = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

// An open that fails after the device was opened leaves nothing open.
TEST_F(Transaction, FailedOpenClosesTheDeviceAgain) {
    const int before = OpenDescriptors();
    ::setenv("TALONAR_COM5", "/dev/null", 1);  // opens, but is no terminal
    EXPECT_EQ(OpenPort(5, 9600), -1);
    EXPECT_EQ(OpenDescriptors(), before);

    ::setenv("TALONAR_COM5", peer.Path().c_str(), 1);
    const int held = ::open(peer.Path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);  // another user holds the port
    EXPECT_EQ(OpenPort(5, 9600), -1);
    EXPECT_EQ(OpenDescriptors(), before + 1);
    ::close(held);
    EXPECT_GE(OpenPort(5, 9600), 0);
}

// Each way an open fails is one result of the port, with the system's
// error number beside it.
TEST_F(Transaction, OpenResults) {
    const int held = ::open(peer.Path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const std::string pty = peer.Path();
    struct Case {
        const char *name;
        std::string path;
        std::uint32_t baud;
        PortResult result;
        int code;
    };
    const Case cases[] = {
        {"missing", "/dev/does-not-exist", 9600, PortResult::Missing, ENOENT},
        {"no path", "", 9600, PortResult::Missing, ENOENT},
        {"not a terminal", "/dev/null", 9600, PortResult::NotTerminal, ENOTTY},
        {"held by another", pty, 9600, PortResult::Busy, EWOULDBLOCK},
        {"rate not settable", pty, 12345, PortResult::Speed, EINVAL},
    };
    Port port;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(port.Open(c.path.c_str(), c.baud), c.result);
        EXPECT_EQ(port.SystemCode(), c.code);
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(port.Handle(), -1);
    }
    ::close(held);
    EXPECT_EQ(port.Open(pty.c_str(), 9600), PortResult::Ok);
    EXPECT_EQ(port.SystemCode(), 0);
    EXPECT_GE(port.Handle(), 0);
}

// A command the port refuses sends nothing and leaves the last record as
// it was; each refusal says why.
TEST_F(Transaction, SendResults) {
    Port port;
    EXPECT_EQ(port.Send(74, "X"), PortResult::NotOpen);  // never opened
    ASSERT_EQ(port.Open(peer.Path().c_str(), 115200), PortResult::Ok);
    port.SetWaitRule({3, 2000});

    auto answered = std::async(std::launch::async, [&] { return port.Send(74, "X"); });
    peer.ReadFrame();
    peer.Write({NAK});
    EXPECT_EQ(answered.get(), PortResult::Ok);
    EXPECT_EQ(port.Record().ErrorFlags, static_cast<std::uint32_t>(FlagNak));
    EXPECT_STREQ(port.Record().SentData, "X");

    EXPECT_EQ(port.Send(42, std::string(86, 'A').c_str()), PortResult::DataTooLong);
    for (const std::int32_t code : NoCommandCodes)
        EXPECT_EQ(port.Send(code, PaymentText), PortResult::BadCommand) << code;
    port.Close();
    EXPECT_EQ(port.Send(74, "X"), PortResult::NotOpen);
    EXPECT_EQ(port.Open("/dev/does-not-exist", 9600), PortResult::Missing);
    EXPECT_EQ(port.Send(74, "X"), PortResult::NotOpen);  // a failed open opens nothing
    EXPECT_TRUE(peer.Read(1, 100).empty());
    EXPECT_STREQ(port.Record().SentData, "X");
    EXPECT_EQ(port.Record().Command, 74);
}

TEST(DevicePath, EnvironmentOverridesTheDefault) {
    ::unsetenv("TALONAR_COM2");
    EXPECT_EQ(serial::DevicePath(2), "/dev/ttyS1");
    ::setenv("TALONAR_COM2", "/dev/ttyUSB0", 1);
    EXPECT_EQ(serial::DevicePath(2), "/dev/ttyUSB0");
    ::unsetenv("TALONAR_COM2");
    EXPECT_EQ(serial::DevicePath(0), "");
}

// A device named by a path longer than any fixed buffer opens, and the
// trace names it whole.
TEST_F(Transaction, DevicePathOfAnyLength) {
    std::string dir = ::testing::TempDir() + "talonar-long-path";
    while (dir.size() < 300) dir += "/" + std::string(40, 'd');
    std::filesystem::create_directories(dir);
    const std::string link = dir + "/registrar";
    std::filesystem::remove(link);
    std::filesystem::create_symlink(peer.Path(), link);
    ::setenv("TALONAR_COM5", link.c_str(), 1);
    EXPECT_EQ(serial::DevicePath(5), link);
    EXPECT_GE(OpenPort(5, 9600), 0);
    EXPECT_EQ(State.PortPath, link);
    std::filesystem::remove_all(::testing::TempDir() + "talonar-long-path");
}

}  // namespace
}  // namespace talonar::link::test
