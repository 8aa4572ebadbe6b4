#include "sim/faults.h"

#include <algorithm>

#include "sim/frames.h"

namespace talonar::sim {

namespace {

using Ms = std::chrono::milliseconds;
using Outputs = std::vector<Output>;

// The NAK after a whole answer goes out on its own a little later, so the
// link has read the frame before it comes, yet well inside its quiet time.
constexpr Ms kNakAfterGap{3};

Outputs RenderNak(Answer &, const FaultRule &) { return {{Ms(0), {kNak}}}; }

Outputs RenderSilence(Answer &, const FaultRule &) { return {}; }

Outputs RenderMute(Answer &, const FaultRule &) { return {}; }

Outputs RenderBadChecksum(Answer &answer, const FaultRule &) {
    std::vector<std::uint8_t> frame = answer.frame();
    auto &c = frame[frame.size() - 2];
    c = static_cast<std::uint8_t>(0x30 + ((c - 0x30 + 1) & 0x0F));
    return {{Ms(0), std::move(frame)}};
}

Outputs RenderStatusBits(Answer &answer, const FaultRule &rule) {
    for (std::size_t i = 0; i < answer.status.size(); ++i) answer.status[i] |= rule.status[i];
    return PlainAnswer(answer);
}

Outputs RenderSplit(Answer &answer, const FaultRule &rule) {
    const std::vector<std::uint8_t> frame = answer.frame();
    const std::size_t piece = rule.pieceSize > 0 ? static_cast<std::size_t>(rule.pieceSize) : 1;
    Outputs out;
    for (std::size_t at = 0; at < frame.size(); at += piece) {
        const std::size_t end = std::min(frame.size(), at + piece);
        out.push_back({Ms(at == 0 ? 0 : rule.pauseMs), {frame.begin() + at, frame.begin() + end}});
    }
    return out;
}

Outputs RenderFiller(Answer &answer, const FaultRule &rule) { return {{Ms(0), rule.bytes}, {Ms(0), answer.frame()}}; }

Outputs RenderLateEtx(Answer &answer, const FaultRule &rule) {
    std::vector<std::uint8_t> frame = answer.frame();
    frame.pop_back();
    return {{Ms(0), std::move(frame)}, {Ms(rule.pauseMs), {kEtx}}};
}

Outputs RenderGarbage(Answer &, const FaultRule &rule) { return {{Ms(0), rule.bytes}}; }

Outputs RenderStream(Answer &, const FaultRule &rule) {
    Output out;
    out.stream = true;
    out.bytes = rule.bytes;
    out.duration = Ms(rule.pauseMs);
    return {out};
}

Outputs RenderForeignSeq(Answer &answer, const FaultRule &) {
    // SEQ is under the checksum: the frame is built anew, so that only its
    // SEQ tells it from the right answer.
    const int other = ((answer.seqByte - 0x20 + 1) % 95 + 95) % 95;
    answer.seqByte = static_cast<std::uint8_t>(0x20 + other);
    return PlainAnswer(answer);
}

Outputs RenderNakAfter(Answer &answer, const FaultRule &) { return {{Ms(0), answer.frame()}, {kNakAfterGap, {kNak}}}; }

Outputs RenderLateAnswer(Answer &answer, const FaultRule &rule) { return {{Ms(rule.pauseMs), answer.frame()}}; }

Outputs RenderNakThenLate(Answer &answer, const FaultRule &rule) {
    // The pause runs from the NAK, which may itself wait behind output
    // still pending.
    return {{Ms(0), {kNak}}, {Ms(rule.pauseMs), answer.frame()}};
}

Outputs RenderKeyed(Answer &answer, const FaultRule &rule) {
    // Added once the answer is out: the answer itself shows the amounts
    // from before, the host's next command those from after.
    Output out{Ms(0), answer.frame()};
    out.keyed = rule.amount;
    return {out};
}

Outputs RenderAnswerData(Answer &answer, const FaultRule &rule) {
    answer.data = rule.data;
    return PlainAnswer(answer);
}

// Each kind renders by its Render<Kind> above; the enum is in the same order.
constexpr FaultRow kRows[] = {
#define TALONAR_SIM_FAULT_ROW(kind, option, value, name, takesEffect, help) \
    {FaultKind::kind, option, FaultValue::value, name, takesEffect, &Render##kind, help},
    TALONAR_SIM_FAULTS(TALONAR_SIM_FAULT_ROW)
#undef TALONAR_SIM_FAULT_ROW
};

}  // namespace

std::vector<std::uint8_t> Answer::frame() const { return BuildAnswerFrameRaw(seqByte, command, data, status); }

std::vector<Output> PlainAnswer(const Answer &answer) { return {{Ms(0), answer.frame()}}; }

std::span<const FaultRow> Faults() { return kRows; }

const FaultRow &RowOf(FaultKind kind) { return kRows[static_cast<std::size_t>(kind)]; }

}  // namespace talonar::sim
