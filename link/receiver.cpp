// The answer receiver: a state machine fed one byte at a time, one RxStep
// per part of the answer frame.
#include "link/link_internal.h"

namespace talonar::link {
namespace {

void Add(LinkState &S) { S.RxSum += S.RxByte; }

void AwaitStart(LinkState &S) {
    S.RxSum = 0;
    if (S.RxByte == SOH) {
        S.RxFrameInWait = 1;
        S.RxOwn = 0;
        S.RxState = RxAwaitLength;
    }
}

void AwaitLength(LinkState &S) {
    // A declared text longer than the answer area is dropped like a bad LEN.
    if (S.RxByte < AnswerLengthBase || S.RxByte > AnswerLengthBase + MaxAnswerText) {
        S.RxState = RxAwaitSoh;
        return;
    }
    S.RxDataLength = static_cast<std::uint8_t>(S.RxByte - AnswerLengthBase);
    Add(S);
    S.RxState = RxAwaitSequence;
}

void AwaitSequence(LinkState &S) {
    if (S.RxByte < SequenceBase) {
        S.RxState = RxAwaitSoh;
        return;
    }
    S.RxSequence = static_cast<std::uint8_t>(S.RxByte - SequenceBase);
    Add(S);
    S.RxState = RxAwaitCommand;
}

void AwaitCommand(LinkState &S) {
    S.RxCommand = S.RxByte;
    S.RxIndex = 0;
    Add(S);
    // An answer to another request (a late one, or someone else's) must
    // not touch what this command reports.
    S.RxOwn = S.RxFrameInWait && S.RxSequence == S.ExpectSequence && S.RxCommand == S.ExpectCommand;
    if (S.RxOwn) {
        S.RxData[0] = '\0';
        S.RxAnswerWhole = 0;
    }
    S.RxState = S.RxDataLength != 0 ? RxAwaitData : RxAwaitEot;
}

void AwaitData(LinkState &S) {
    if (S.RxIndex < S.RxDataLength && S.RxIndex < MaxAnswerText) {
        if (S.RxOwn) {
            S.RxData[S.RxIndex] = static_cast<char>(S.RxByte);
            // Keep the text ended after every byte, so an answer cut short
            // still reads as the bytes that came.
            S.RxData[S.RxIndex + 1] = '\0';
        }
        ++S.RxIndex;
        Add(S);
    }
    if (S.RxIndex >= S.RxDataLength) S.RxState = RxAwaitEot;
}

void AwaitEot(LinkState &S) {
    if (S.RxByte != EOT) {
        S.RxState = RxAwaitSoh;
        return;
    }
    S.RxIndex = 0;
    Add(S);
    S.RxState = RxAwaitStatus;
}

void AwaitStatus(LinkState &S) {
    if (S.RxIndex < StatusByteCount) {
        if (S.RxOwn) S.RxStatus[S.RxIndex] = S.RxByte;
        ++S.RxIndex;
        Add(S);
    }
    if (S.RxIndex >= StatusByteCount) S.RxState = RxAwaitEnq;
}

void AwaitEnq(LinkState &S) {
    if (S.RxByte != ENQ) {
        S.RxState = RxAwaitSoh;
        return;
    }
    S.RxIndex = 0;
    S.RxChecksum = 0;
    Add(S);
    S.RxState = RxAwaitChecksum;
}

void AwaitChecksum(LinkState &S) {
    if (S.RxIndex < ChecksumChars) {
        // Folded without a range test; a bad character shows as a mismatch.
        S.RxChecksum = static_cast<std::int32_t>(static_cast<std::uint32_t>(S.RxChecksum) * ChecksumRadix +
                                                 S.RxByte - ChecksumDigitBase);
        ++S.RxIndex;
    }
    if (S.RxIndex >= ChecksumChars) S.RxState = RxAwaitEtx;
}

void AwaitEtx(LinkState &S) {
    S.RxState = RxAwaitSoh;
    if (S.RxByte != ETX || !S.RxOwn) return;
    // A whole own answer stands, whatever noise (a NAK, a stray 0x03)
    // came ahead of it in this wait.
    S.Complete = 1;
    S.ProtocolErrors = 0;
    S.RxAnswerWhole = 1;
    S.RxAnswerSumOk = static_cast<std::uint32_t>(S.RxChecksum) == S.RxSum;
}

using Handler = void (*)(LinkState &);
constexpr Handler Handlers[RxStepCount] = {AwaitStart,  AwaitLength, AwaitSequence, AwaitCommand,
                                  AwaitData,   AwaitEot,    AwaitStatus,   AwaitEnq,
                                  AwaitChecksum, AwaitEtx};

}  // namespace

void FeedByte(LinkState &S, std::uint8_t b) {
    S.RxByte = b;
    if (S.RxState >= RxStepCount) S.RxState = RxAwaitSoh;
    switch (b) {
        case SOH:
            S.RxState = RxAwaitSoh;
            break;
        case ETX:
            if (S.RxState != RxAwaitEtx) {
                S.RxState = RxAwaitSoh;
                S.RxOwn = 0;
                // A whole own answer of this wait stands: a stray 0x03 after
                // it is noise, not a second, broken answer.
                if (S.RxAnswerWhole) return;
                // Ends the wait, judged as a broken answer.
                S.ProtocolErrors = MarkStrayEtx;
                S.RxAnswerWhole = 0;
                S.RxOwn = 0;
                S.Complete = 1;
                S.RxState = RxAwaitSoh;
                return;
            }
            break;
        case NAK:
            S.RxState = RxAwaitSoh;
            // A NAK after a whole own answer refuses nothing: the registrar
            // has answered, and that answer may say it took money.
            if (S.RxAnswerWhole) return;
            S.ProtocolErrors = MarkNak;
            S.RxAnswerWhole = 0;
            S.Complete = 1;
            return;
        default:
            break;
    }
    Handlers[S.RxState](S);
}

}  // namespace talonar::link
