// The answer receiver: a state machine fed one byte at a time.
//   0 SOH, 1 LEN, 2 SEQ, 3 CMD, 4 data, 5 EOT, 6 status, 7 ENQ, 8 checksum, 9 ETX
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
        S.RxState = 1;
    }
}

void AwaitLength() {
    // A declared text longer than the answer area is dropped like a bad LEN.
    if (S.RxByte < 0x2B || S.RxByte > 0x2B + MaxAnswerText) {
        S.RxState = 0;
        return;
    }
    S.RxDataLength = static_cast<std::uint8_t>(S.RxByte - 0x2B);
    Add();
    S.RxState = 2;
}

void AwaitSequence() {
    if (S.RxByte < 0x20) {
        S.RxState = 0;
        return;
    }
    S.RxSequence = static_cast<std::uint8_t>(S.RxByte - 0x20);
    Add();
    S.RxState = 3;
}

void AwaitCommand() {
    S.RxCommand = S.RxByte;
    S.RxIndex = 0;
    Add();
    S.RxData[0] = '\0';
    S.RxState = S.RxDataLength != 0 ? 4 : 5;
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
    if (S.RxIndex >= S.RxDataLength) S.RxState = 5;
}

void AwaitEot() {
    if (S.RxByte != EOT) {
        S.RxState = 0;
        return;
    }
    S.RxIndex = 0;
    Add();
    S.RxState = 6;
}

void AwaitStatus() {
    if (S.RxIndex < 6) {
        S.RxStatus[S.RxIndex] = S.RxByte;
        ++S.RxIndex;
        Add();
    }
    if (S.RxIndex >= 6) S.RxState = 7;
}

void AwaitEnq() {
    if (S.RxByte != ENQ) {
        S.RxState = 0;
        return;
    }
    S.RxIndex = 0;
    S.RxChecksum = 0;
    Add();
    S.RxState = 8;
}

void AwaitChecksum() {
    if (S.RxIndex < 4) {
        // Folded without a range test; a bad character shows as a mismatch.
        S.RxChecksum = static_cast<std::int32_t>(static_cast<std::uint32_t>(S.RxChecksum) * 16u +
                                                 S.RxByte - 0x30u);
        ++S.RxIndex;
    }
    if (S.RxIndex >= 4) S.RxState = 9;
}

void AwaitEtx() {
    S.RxState = 0;
    if (S.RxByte == ETX) S.Complete = 1;
}

using Handler = void (*)();
constexpr Handler Handlers[10] = {AwaitStart,  AwaitLength, AwaitSequence, AwaitCommand,
                                  AwaitData,   AwaitEot,    AwaitStatus,   AwaitEnq,
                                  AwaitChecksum, AwaitEtx};

}  // namespace

void FeedByte(std::uint8_t b) {
    S.RxByte = b;
    if (S.RxState > 9) S.RxState = 0;
    switch (b) {
        case SOH:
            S.RxState = 0;
            break;
        case ETX:
            if (S.RxState != 9) {
                S.ProtocolErrors = MarkStrayEtx;
                S.RxAnswerWhole = 0;
            } else {
                S.RxAnswerWhole = S.RxFrameInWait;
            }
            S.RxState = 9;
            break;
        case NAK:
            S.RxState = 0;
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
