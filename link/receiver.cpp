// The answer receiver: a state machine fed one byte at a time, one RxStep
// per part of the answer frame.
#include "link/link_internal.h"

namespace talonar::link {
namespace {

LinkState &S = State;

void Add() { S.RxSum += S.RxByte; }

void AwaitStart() {
    S.RxSum = 0;
    if (S.RxByte == SOH) {
        S.RxFrameInWait = 1;
        S.RxAnswerWhole = 0;
        S.RxState = RxAwaitLength;
    }
}

void AwaitLength() {
    // A declared text longer than the answer area is dropped like a bad LEN.
    if (S.RxByte < AnswerLengthBase || S.RxByte > AnswerLengthBase + MaxAnswerText) {
        S.RxState = RxAwaitSoh;
        return;
    }
    S.RxDataLength = static_cast<std::uint8_t>(S.RxByte - AnswerLengthBase);
    Add();
    S.RxState = RxAwaitSequence;
}

void AwaitSequence() {
    if (S.RxByte < SequenceBase) {
        S.RxState = RxAwaitSoh;
        return;
    }
    Add();
    S.RxState = RxAwaitCommand;
}

void AwaitCommand() {
    S.RxIndex = 0;
    Add();
    S.RxData[0] = '\0';
    S.RxState = S.RxDataLength != 0 ? RxAwaitData : RxAwaitEot;
}

void AwaitData() {
    if (S.RxIndex < S.RxDataLength && S.RxIndex < MaxAnswerText) {
        S.RxData[S.RxIndex] = static_cast<char>(S.RxByte);
        ++S.RxIndex;
        // Keep the text ended after every byte, so an answer cut short
        // still reads as the bytes that came.
        S.RxData[S.RxIndex] = '\0';
        Add();
    }
    if (S.RxIndex >= S.RxDataLength) S.RxState = RxAwaitEot;
}

void AwaitEot() {
    if (S.RxByte != EOT) {
        S.RxState = RxAwaitSoh;
        return;
    }
    S.RxIndex = 0;
    Add();
    S.RxState = RxAwaitStatus;
}

void AwaitStatus() {
    if (S.RxIndex < StatusByteCount) {
        S.RxStatus[S.RxIndex] = S.RxByte;
        ++S.RxIndex;
        Add();
    }
    if (S.RxIndex >= StatusByteCount) S.RxState = RxAwaitEnq;
}

void AwaitEnq() {
    if (S.RxByte != ENQ) {
        S.RxState = RxAwaitSoh;
        return;
    }
    S.RxIndex = 0;
    S.RxChecksum = 0;
    Add();
    S.RxState = RxAwaitChecksum;
}

void AwaitChecksum() {
    if (S.RxIndex < ChecksumChars) {
        // Folded without a range test; a bad character shows as a mismatch.
        S.RxChecksum = static_cast<std::int32_t>(static_cast<std::uint32_t>(S.RxChecksum) * ChecksumRadix +
                                                 S.RxByte - ChecksumDigitBase);
        ++S.RxIndex;
    }
    if (S.RxIndex >= ChecksumChars) S.RxState = RxAwaitEtx;
}

void AwaitEtx() {
    S.RxState = RxAwaitSoh;
    if (S.RxByte == ETX) S.Complete = 1;
}

using Handler = void (*)();
constexpr Handler Handlers[RxStepCount] = {AwaitStart,  AwaitLength, AwaitSequence, AwaitCommand,
                                  AwaitData,   AwaitEot,    AwaitStatus,   AwaitEnq,
                                  AwaitChecksum, AwaitEtx};

}  // namespace

void FeedByte(std::uint8_t b) {
    S.RxByte = b;
    if (S.RxState >= RxStepCount) S.RxState = RxAwaitSoh;
    switch (b) {
        case SOH:
            S.RxState = RxAwaitSoh;
            break;
        case ETX:
            if (S.RxState != RxAwaitEtx) {
                S.ProtocolErrors = MarkStrayEtx;
                S.RxAnswerWhole = 0;
            } else {
                S.RxAnswerWhole = S.RxFrameInWait;
            }
            S.RxState = RxAwaitEtx;
            break;
        case NAK:
            S.RxState = RxAwaitSoh;
            S.ProtocolErrors = MarkNak;
            S.RxAnswerWhole = 0;
            S.Complete = 1;
            return;
        default:
            break;
    }
    Handlers[S.RxState]();
}

}  // namespace talonar::link
