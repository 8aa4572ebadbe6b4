// The faults the simulator plays, one table: each fault's option, what the
// option takes, its name in the log, whether the command still takes effect,
// what goes back on the line, and its line of --help.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace talonar::sim {

// Longest data text an answer frame can carry (its LEN byte is 0x2B plus it).
inline constexpr int kMaxAnswerData = 0xFF - 0x2B;

// X(Kind, option, value, log name, takes effect, help), in the order --help
// lists them. A fault that takes effect answers a command that was carried
// out; the others leave the receipt model as it was. Output goes out in
// order: an answer to a later request waits behind a pending late 0x03, a
// late answer, the rest of a split answer or a stream.
#define TALONAR_SIM_FAULTS(X)                                                                              \
    X(Nak, "--nak", None, "nak", false, "ответить одиночным NAK")                                            \
    X(Silence, "--silent", None, "silence", false, "не ответить ничего")                                     \
    X(Mute, "--mute", None, "mute", true, "не ответить ничего, будто ответ потерялся в линии")               \
    X(BadChecksum, "--bad-checksum", None, "bad checksum", true,                                           \
      "ответить кадром с неверной контрольной суммой")                                                     \
    X(StatusBits, "--status", Status, "status bits", false,                                                \
      "добавить (ИЛИ) эти шесть байтов hex к байтам состояния ответа")                                     \
    X(Split, "--split", Pieces, "split", true,                                                             \
      "отправить ответ кусками по КУСОК байтов с паузой ПАУЗА_МС миллисекунд между ними")                  \
    X(Filler, "--filler", Bytes, "filler", true, "отправить эти байты hex перед ответом, например AA55")     \
    X(LateEtx, "--late-etx", Millis, "late etx", true,                                                     \
      "отправить ответ без последнего 0x03, а 0x03 — через МС миллисекунд")                                 \
    X(Garbage, "--garbage", Bytes, "garbage", false, "отправить эти байты hex вместо ответа")                \
    X(Stream, "--stream", Millis, "stream", false,                                                         \
      "слать 0x55 примерно раз в миллисекунду в течение МС миллисекунд вместо ответа")                     \
    X(ForeignSeq, "--foreign-seq", None, "foreign seq", true,                                              \
      "ответить целым верным кадром с чужим SEQ (на единицу больше, чем в запросе)")                       \
    X(NakAfter, "--nak-after", None, "nak after", true,                                                    \
      "ответить целым верным кадром и через несколько миллисекунд — одиночным NAK")                        \
    X(LateAnswer, "--late-answer", Millis, "late answer", true,                                            \
      "отправить весь ответ только через МС миллисекунд (когда утилита уже не ждёт)")                       \
    X(NakThenLate, "--nak-late-answer", Millis, "nak then late answer", true,                              \
      "сразу ответить одиночным NAK, а весь ответ отправить через МС миллисекунд")                         \
    X(Keyed, "--keyed-payment", Amount, "keyed", true,                                                     \
      "ответить как обычно, затем добавить СУММУ к оплаченной, будто её ввели на клавиатуре самого "       \
      "регистратора (только при открытом фискальном или возвратном чеке)")                                 \
    X(AnswerData, "--answer-data", Text, "answer data", true,                                              \
      "ответить ТЕКСТ вместо текста данных регистратора")

enum class FaultKind {
#define TALONAR_SIM_FAULT_KIND(kind, ...) kind,
    TALONAR_SIM_FAULTS(TALONAR_SIM_FAULT_KIND)
#undef TALONAR_SIM_FAULT_KIND
};

// What a fault's option takes, and the field of FaultRule it fills.
enum class FaultValue {
    None,
    Status,  // six hex bytes: status
    Pieces,  // PIECE:PAUSE_MS: pieceSize and pauseMs
    Bytes,   // hex bytes: bytes
    Millis,  // milliseconds: pauseMs
    Amount,  // a positive amount: amount
    Text,    // at most kMaxAnswerData characters: data
};

struct FaultRule {
    FaultKind kind = FaultKind::Nak;
    int command = 0;   // command code it applies to; 0: every command
    int times = -1;    // answers it applies to; -1: for ever
    int skip = 0;      // matching answers it lets pass untouched first
    std::array<std::uint8_t, 6> status{};
    int pieceSize = 1;
    int pauseMs = 0;
    std::vector<std::uint8_t> bytes;  // Stream: 0x55 when empty
    long amount = 0;   // Keyed: kopecks
    std::string data;  // AnswerData: at most kMaxAnswerData characters
};

// The answer to one request as the model gave it, before a fault shapes it.
struct Answer {
    std::uint8_t seqByte = 0x20;  // SEQ as the request carried it
    int command = 0;
    std::string data;
    std::array<std::uint8_t, 6> status{};  // as they go out, 0x80 included
    std::vector<std::uint8_t> frame() const;
};

// One piece of output: bytes after a pause, or filler streamed for a while.
struct Output {
    std::chrono::milliseconds delay{0};
    std::vector<std::uint8_t> bytes;
    bool stream = false;
    std::chrono::milliseconds duration{0};
    long keyed = 0;  // kopecks keyed on the registrar once the bytes are out
};

struct FaultRow {
    FaultKind kind;
    const char *option;
    FaultValue value;
    const char *name;  // in the simulator's log line
    bool takesEffect;
    // What goes back; it may change the answer's data or status first.
    std::vector<Output> (*render)(Answer &answer, const FaultRule &rule);
    const char *help;
};

std::span<const FaultRow> Faults();
const FaultRow &RowOf(FaultKind kind);

// What goes back when no fault applies: the answer's frame.
std::vector<Output> PlainAnswer(const Answer &answer);

}  // namespace talonar::sim
