// Internals of the registrar link: a port's state and the steps of a
// command. Tests include this to drive frames, the receiver and decoding
// with bytes fed by hand.
#pragma once

#include <cstddef>
#include <cstdint>

#include <chrono>
#include <string>

#include "link/link.h"
#include "link/port.h"
#include "link/protocol.h"

namespace talonar::link {

// Protocol control bytes.
inline constexpr std::uint8_t SOH = 0x01;
inline constexpr std::uint8_t ETX = 0x03;
inline constexpr std::uint8_t EOT = 0x04;
inline constexpr std::uint8_t ENQ = 0x05;
inline constexpr std::uint8_t NAK = 0x15;

// Frame layout. LEN is LengthBase plus the count of the bytes that the
// checksum covers (LEN through ENQ); SEQ is SequenceBase plus the sequence
// value modulo SequenceModulus. Both stay printable.
inline constexpr std::uint8_t LengthBase = 0x20;
inline constexpr std::uint8_t SequenceBase = 0x20;
inline constexpr int SequenceModulus = 95;
// The checksum: the low 16 bits of the covered bytes' sum as four
// characters, most significant nibble first, each nibble v as
// ChecksumDigitBase + v.
inline constexpr std::size_t ChecksumChars = 4;
inline constexpr std::uint32_t ChecksumRadix = 16;
inline constexpr std::uint8_t ChecksumDigitBase = 0x30;
// Covered bytes besides the data: LEN, SEQ, CMD and ENQ in a request; an
// answer has EOT and the status bytes as well.
inline constexpr std::size_t RequestCoveredExtra = 4;
inline constexpr std::size_t AnswerCoveredExtra = RequestCoveredExtra + 1 + StatusByteCount;
// The LEN of an answer without data; its data length is LEN minus this.
inline constexpr std::uint8_t AnswerLengthBase = LengthBase + AnswerCoveredExtra;
// A request is its data and SOH, the covered bytes, the checksum and ETX.
inline constexpr std::size_t RequestExtra = 1 + RequestCoveredExtra + ChecksumChars + 1;
inline constexpr std::size_t MaxFrame = MaxDataText + RequestExtra;

// Room of each text buffer: the longest text of either direction and its
// zero.
inline constexpr std::size_t TextRoom = MaxAnswerText + 1;

inline constexpr int IdleReadLimit = 50;     // empty 100 ms reads that end a wait
inline constexpr int ReadTimeoutMs = 100;
inline constexpr std::uint32_t DefaultWaitCapMs = 60000;
// Bytes of one wait that a trace record keeps; more are counted, not kept.
inline constexpr std::size_t TraceReceivedRoom = 4096;

// Steps of the answer receiver: what the next byte is taken for.
enum RxStep : std::uint8_t {
    RxAwaitSoh,
    RxAwaitLength,
    RxAwaitSequence,
    RxAwaitCommand,
    RxAwaitData,
    RxAwaitEot,
    RxAwaitStatus,
    RxAwaitEnq,
    RxAwaitChecksum,
    RxAwaitEtx,
    RxStepCount
};

// ProtocolErrors marks.
inline constexpr std::uint8_t MarkChecksum = 1;
inline constexpr std::uint8_t MarkNak = 4;
inline constexpr std::uint8_t MarkStrayEtx = 8;

struct LinkState {
    int Port = -1;              // the open device, or -1
    serial::ReadSetup Reads;    // what reading on it has set up
    std::uint32_t BaudRate = 0;   // rate of the last open, for the trace
    std::string PortPath;         // device of the last open, for the trace
    int OpenSystemCode = 0;       // the system's error of the last open; 0 when it opened

    // Receiver.
    std::uint8_t RxState = RxAwaitSoh;  // an RxStep
    std::uint8_t RxByte = 0;
    std::uint8_t RxIndex = 0;
    std::uint8_t RxDataLength = 0;
    std::uint32_t RxSum = 0;
    std::int32_t RxChecksum = 0;
    std::uint8_t RxSequence = 0;  // SEQ - SequenceBase of the frame in progress
    std::uint8_t RxCommand = 0;   // its CMD
    char RxData[TextRoom] = {};
    std::uint8_t RxStatus[StatusByteCount] = {};
    std::uint8_t Complete = 0;
    std::uint8_t ProtocolErrors = 0;
    // A 0x01 has arrived during the current wait, so the frame in progress
    // belongs to this command and not to an earlier one.
    std::uint8_t RxFrameInWait = 0;
    // The frame in progress began in this wait and carries the SEQ and CMD
    // of the request just sent. Only such a frame is stored and answers;
    // any other is read through and dropped whole.
    std::uint8_t RxOwn = 0;
    // A whole own frame ended the wait's answer, and its checksum matched.
    std::uint8_t RxAnswerWhole = 0;
    std::uint8_t RxAnswerSumOk = 0;
    // SEQ - SequenceBase and CMD of the request just sent.
    std::uint8_t ExpectSequence = 0;
    std::uint8_t ExpectCommand = 0;

    // Transaction.
    std::uint8_t Sequence = 0;
    std::int32_t IdleReads = 0;
    std::size_t ReceivedBytes = 0;  // every byte read in the last wait
    std::int32_t CurrentCommand = 0;
    WaitRule Wait = OrdinaryWait;
    char SentDataCopy[TextRoom] = {};
    char AnswerCopy[TextRoom] = {};
    std::uint8_t TxFrame[MaxFrame] = {};
    std::size_t TxLength = 0;   // bytes of TxFrame the last command wrote: fewer than its frame when cut short
    std::uint32_t FlagAccumulator = 0;
    std::int32_t FieldCounter = 0;
    RetData Result = {};

    // The trace, when one is kept, and the command's record in progress.
    Trace *Sink = nullptr;
    std::chrono::system_clock::time_point TraceStarted{};
    std::uint8_t TraceReceived[TraceReceivedRoom] = {};
    std::size_t TraceReceivedCount = 0;  // every byte of the wait, kept or not
};

// Lays down the request frame for sequence value `seq` into `out` (room for
// MaxFrame bytes) and returns its length. Data beyond MaxDataText is not sent.
std::size_t BuildFrame(std::uint8_t seq, std::int32_t command, const char *data,
                       std::uint8_t *out);

// Hands one received byte to the answer receiver.
void FeedByte(LinkState &s, std::uint8_t b);

// Turns what the receiver holds into s.Result.
void DecodeAnswer(LinkState &s);

// The resets a command makes before it sends: sent-data copy, counters,
// status bytes, the answer-complete flag and marks. The receiver's state
// carries over.
void PrepareCommand(LinkState &s, std::int32_t userValue, std::int32_t command, const char *data);

// Reads one byte (waiting at most 100 ms) and feeds it; 1 when a byte came.
std::int32_t ReceiveStep(LinkState &s);

// The trace's two parts of a command's record, and a byte of its wait.
namespace trace {
void Begin(LinkState &s);
void Sent(LinkState &s);
void Byte(LinkState &s, std::uint8_t b);
void End(LinkState &s);
}  // namespace trace

}  // namespace talonar::link
