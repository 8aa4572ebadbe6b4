// The port and the one command transaction: send, wait for the answer and
// the quiet line, decode, deliver.
#include <cstdio>
#include <cstring>

#include "link/clock.h"
#include "link/link_internal.h"
#include "link/memory_lock.h"
#include "link/serial_port.h"
#include "link/service.h"
#include "link/trace.h"
#include "link/window_post.h"

namespace talonar::link {

LinkState State;
std::uint32_t WaitCapMs = DefaultWaitCapMs;
std::int32_t SilentReadLimit = IdleReadLimit;
const WaitRule OrdinaryWait{IdleReadLimit, DefaultWaitCapMs};
const WaitRule SearchWait{4, 500};
PostMessageHook PostHook = nullptr;

namespace {

constexpr std::size_t LockedCodeBytes = 8192;
// Registered values up to this are not taken for a function address.
constexpr std::uintptr_t HighestNonCallback = 0xFFFF;

void Deliver(LinkState &s) {
    if (reinterpret_cast<std::uintptr_t>(s.Callback) > HighestNonCallback) {
        s.Callback(&s.Result);
    } else {
        const auto wParam = static_cast<std::uintptr_t>(s.CurrentCommand);
        const auto lParam = reinterpret_cast<std::intptr_t>(&s.Result);
        // The hook, when installed, takes the place of the system's posting.
        if (PostHook != nullptr)
            PostHook(s.Window, ResultMessage, wParam, lParam);
        else
            platform::PostToWindow(s.Window, ResultMessage, wParam, lParam);
    }
}

}  // namespace

std::int32_t ReceiveStep() {
    LinkState &s = State;
    std::uint8_t b = 0;
    const int got = serial::ReadByte(s.Port, &b, ReadTimeoutMs);
    if (got == 1) {
        s.IdleReads = 0;
        trace::Byte(b);
        FeedByte(b);
        return 1;
    }
    if (got < 0) s.RxState = RxAwaitSoh;  // a line error: whatever frame was begun is lost
    return 0;
}

void PrepareCommand(WindowHandle window, std::int32_t userValue, std::int32_t command,
                    const char *data) {
    LinkState &s = State;
    if (data == nullptr) data = "";
    const std::size_t length = ::strnlen(data, MaxDataText);
    std::memcpy(s.SentDataCopy, data, length);
    s.SentDataCopy[length] = '\0';
    s.CurrentCommand = command;
    s.Result.UserValue = userValue;
    s.Result.Command = command;
    s.Sequence = static_cast<std::uint8_t>(s.Sequence + 1);
    s.FlagAccumulator = 0;
    s.FieldCounter = 0;
    std::memset(s.RxStatus, 0, sizeof s.RxStatus);
    s.Window = window;
    s.Complete = 0;
    s.ProtocolErrors = 0;
    s.RxData[0] = '\0';
    s.RxFrameInWait = 0;
    s.RxOwn = 0;
    s.RxAnswerWhole = 0;
    s.RxAnswerSumOk = 0;
    s.ExpectSequence = static_cast<std::uint8_t>(s.Sequence % SequenceModulus);
    s.ExpectCommand = static_cast<std::uint8_t>(command);
}

std::int32_t SendCommand(WindowHandle window, std::int32_t userValue, std::int32_t command,
                         const char *data) {
    LinkState &s = State;
    if (!s.Complete) return -1;
    PrepareCommand(window, userValue, command, data);

    s.TxLength = BuildFrame(s.Sequence, command, s.SentDataCopy, s.TxFrame);
    trace::Begin();
    serial::Drain(s.Port);
    serial::Purge(s.Port);
    (void)serial::Write(s.Port, s.TxFrame, s.TxLength);  // a lost write ends as no answer
    trace::Sent();

    // Wait until the answer is complete and a read came back empty, or 50
    // (SilentReadLimit) empty reads in a row; a line that never falls quiet
    // is cut off at the cap.
    const std::uint64_t started = NowMs();
    s.IdleReads = 0;
    bool capped = false;
    while (s.IdleReads < SilentReadLimit && !capped) {
        for (;;) {
            const std::int32_t got = ReceiveStep();
            if (NowMs() - started >= WaitCapMs) {
                capped = true;
                break;
            }
            if (!got) break;
        }
        if (capped || s.Complete) break;
        ++s.IdleReads;
    }

    DecodeAnswer();
    trace::End();
    s.Complete = 1;
    Deliver(s);
    return 0;
}

void ResetForTesting() {
    if (State.Port >= 0) serial::Close(State.Port);
    State = LinkState{};
    SetWaitRule(OrdinaryWait);
    PostHook = nullptr;
}

void SetWaitRule(WaitRule rule) {
    SilentReadLimit = rule.silentReads;
    WaitCapMs = rule.capMs;
}

std::int32_t OpenDevice(const char *path, std::uint32_t baud, serial::OpenError *error) {
    LinkState &s = State;
    // A port left open would stay locked, out of reach, until the program ends.
    if (s.Port >= 0) serial::Close(s.Port);
    s.Port = -1;
    platform::LockInMemory(reinterpret_cast<const void *>(&ReceiveStep), LockedCodeBytes);
    s.Complete = 1;
    s.BaudRate = baud;
    std::snprintf(s.PortPath, sizeof s.PortPath, "%s", path);
    s.Port = serial::Open(path, baud, error);
    if (s.Port < 0) return -1;
    serial::Purge(s.Port);
    return s.Port;
}

}  // namespace talonar::link

using namespace talonar::link;
namespace serial = talonar::serial;

extern "C" int32_t TALONAR_CALL OpenPort(int32_t port, uint32_t baud) {
    char path[sizeof State.PortPath];
    if (!serial::DevicePath(port, path, sizeof path)) path[0] = '\0';  // opens nothing
    return OpenDevice(path, baud, nullptr);
}

extern "C" void TALONAR_CALL ClosePort(void) {
    LinkState &s = State;
    if (s.Port >= 0) {
        serial::Drain(s.Port);
        serial::Purge(s.Port);
        serial::Close(s.Port);
    }
    s.Port = -1;
    // A closed port takes no commands until the next OpenPort.
    s.Complete = 0;
}

extern "C" int32_t TALONAR_CALL ExecuteCommand(WindowHandle window, ResultCallback callback, int32_t userValue,
                                  int32_t command, const char *data) {
    if (data != nullptr && ::strnlen(data, MaxDataText + 1) > MaxDataText) return -1;
    if (window == nullptr) State.Callback = callback;
    return SendCommand(window, userValue, command, data);
}

extern "C" void TALONAR_CALL SetPostMessageHook(PostMessageHook hook) { PostHook = hook; }
