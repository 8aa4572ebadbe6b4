// A port and its one command transaction: send, wait for the answer and the
// quiet line, decode.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "link/clock.h"
#include "link/command_codes.h"
#include "link/link_internal.h"
#include "link/memory_lock.h"
#include "link/serial_port.h"
#include "link/trace.h"

namespace talonar::link {

const WaitRule OrdinaryWait{IdleReadLimit, DefaultWaitCapMs};
const WaitRule SearchWait{4, 500};

namespace {

constexpr std::size_t LockedCodeBytes = 8192;

// A byte on the line is 10 bits: start, 8 data, stop.
constexpr std::uint64_t BitsPerByte = 10;
// Room for a slow driver or adapter beyond twice the bytes' time on the line.
constexpr std::uint64_t WriteMarginMs = 1000;

// How long `bytes` may take to be written or to drain at `baud`, after
// which the line counts as stopped.
int WriteBoundMs(std::size_t bytes, std::uint32_t baud) {
    const std::uint64_t lineMs = baud > 0 ? 2 * bytes * BitsPerByte * 1000 / baud : 0;
    return static_cast<int>(WriteMarginMs + lineMs);
}

}  // namespace

std::int32_t ReceiveStep(LinkState &s) {
    std::uint8_t b = 0;
    const int got = serial::ReadByte(s.Port, &b, ReadTimeoutMs, s.Reads);
    if (got == 1) {
        s.IdleReads = 0;
        ++s.ReceivedBytes;
        trace::Byte(s, b);
        FeedByte(s, b);
        return 1;
    }
    if (got < 0) s.RxState = RxAwaitSoh;  // a line error: whatever frame was begun is lost
    return 0;
}

void PrepareCommand(LinkState &s, std::int32_t userValue, std::int32_t command, const char *data) {
    if (data == nullptr) data = "";
    const std::size_t length = ::strnlen(data, MaxDataText);
    std::memcpy(s.SentDataCopy, data, length);
    s.SentDataCopy[length] = '\0';
    s.CurrentCommand = command;
    s.ReceivedBytes = 0;
    s.Result.UserValue = userValue;
    s.Result.Command = command;
    s.Sequence = static_cast<std::uint8_t>(s.Sequence + 1);
    s.FlagAccumulator = 0;
    s.FieldCounter = 0;
    std::memset(s.RxStatus, 0, sizeof s.RxStatus);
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

Port::Port() : state_(std::make_unique<LinkState>()) {}

Port::~Port() { Close(); }

void Port::SetWaitRule(WaitRule rule) { state_->Wait = rule; }

void Port::SetTrace(Trace *trace) { state_->Sink = trace; }

void Port::ContinueSequenceFrom(std::uint32_t value) {
    state_->Sequence = static_cast<std::uint8_t>(value % SequenceModulus);
}

PortResult Port::Open(const char *path, std::uint32_t baud) {
    LinkState &s = *state_;
    // A device left open would stay locked, out of reach, for the port's life.
    if (s.Port >= 0) serial::Close(s.Port);
    s.Port = -1;
    platform::LockInMemory(reinterpret_cast<const void *>(&ReceiveStep), LockedCodeBytes);
    s.Complete = 1;
    s.BaudRate = baud;
    s.PortPath = path != nullptr ? path : "";
    s.Reads = serial::ReadSetup{};
    serial::OpenError error;
    s.Port = serial::Open(s.PortPath.c_str(), baud, &error);
    s.OpenSystemCode = error.systemCode;
    // A failure always names its kind; the guard keeps a failure from reading as Ok.
    if (s.Port < 0) return error.kind != PortResult::Ok ? error.kind : PortResult::SystemError;
    serial::Purge(s.Port);
    return PortResult::Ok;
}

PortResult Port::OpenCom(int number, std::uint32_t baud) {
    // No device for the number: an empty path opens nothing.
    return Open(serial::DevicePath(number).c_str(), baud);
}

bool Port::IsOpen() const { return state_->Port >= 0; }

std::int32_t Port::Handle() const { return state_->Port; }

int Port::SystemCode() const { return state_->OpenSystemCode; }

const RetData &Port::Record() const { return state_->Result; }

std::size_t Port::BytesInLastWait() const { return state_->ReceivedBytes; }

std::size_t Port::BytesWrittenInLastCommand() const { return state_->TxLength; }

void Port::Close() {
    LinkState &s = *state_;
    if (s.Port >= 0) {
        // What a stopped line keeps queued is dropped after the bound.
        (void)serial::Drain(s.Port, WriteBoundMs(MaxFrame, s.BaudRate));
        serial::Purge(s.Port);
        serial::Close(s.Port);
    }
    s.Port = -1;
    // A closed port takes no commands until the next Open.
    s.Complete = 0;
}

PortResult Port::Send(std::int32_t command, const char *data, std::int32_t userValue) {
    LinkState &s = *state_;
    if (s.Port < 0) return PortResult::NotOpen;
    if (!s.Complete) return PortResult::CommandWaiting;
    if (data != nullptr && ::strnlen(data, MaxDataText + 1) > MaxDataText) return PortResult::DataTooLong;
    if (!IsCommandCode(command)) return PortResult::BadCommand;
    PrepareCommand(s, userValue, command, data);

    // A shared trace takes one record at a time, from request to end.
    std::unique_lock<std::mutex> traceHeld;
    if (s.Sink != nullptr) traceHeld = std::unique_lock<std::mutex>(trace::MutexOf(*s.Sink));

    const std::size_t frameLength = BuildFrame(s.Sequence, command, s.SentDataCopy, s.TxFrame);
    trace::Begin(s);
    // Output left over from before would go out ahead of this frame; on a
    // line that will not take it, the frame is not sent at all.
    const bool drained = serial::Drain(s.Port, WriteBoundMs(MaxFrame, s.BaudRate));
    serial::Purge(s.Port);
    s.TxLength = drained ? serial::Write(s.Port, s.TxFrame, frameLength, WriteBoundMs(frameLength, s.BaudRate))
                         : 0;
    trace::Sent(s);
    const bool wholeFrame = s.TxLength == frameLength;
    // A frame cut short gets no answer; what is still queued goes, so that
    // the next command finds the line empty.
    if (!wholeFrame) serial::Purge(s.Port);

    // Wait until the answer is complete and a read came back empty, or the
    // rule's empty reads in a row; a line that never falls quiet is cut off
    // at the rule's cap.
    const std::uint64_t started = NowMs();
    s.IdleReads = 0;
    bool capped = false;
    while (wholeFrame && s.IdleReads < s.Wait.silentReads && !capped) {
        for (;;) {
            const std::int32_t got = ReceiveStep(s);
            if (NowMs() - started >= s.Wait.capMs) {
                capped = true;
                break;
            }
            if (!got) break;
        }
        if (capped || s.Complete) break;
        ++s.IdleReads;
    }

    DecodeAnswer(s);
    trace::End(s);
    s.Complete = 1;
    return PortResult::Ok;
}

}  // namespace talonar::link
