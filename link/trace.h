// The protocol trace's recorder, as the transaction drives it. A record's
// request is written when it goes out; the bytes of the wait are kept in
// fixed buffers and written with the rest of the record after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace talonar::link::trace {

// Bytes of one wait that the record keeps; more are counted, not kept.
inline constexpr std::size_t ReceivedRoom = 4096;

// True while a trace file is open and no write to it has failed.
bool On();

// A command starts: its time stamp is taken and the received bytes forgotten.
void Begin();

// The request frame has been written to the line: the record's time, port
// and sent lines go to the file at once, so that a program killed or stuck
// in the wait still leaves what it sent.
void Sent();

// One byte came from the line during the wait.
void Byte(std::uint8_t b);

// The command has been decoded: the rest of its record goes to the file.
void End();

// Opens `path` for appending without waiting for anything (a FIFO without
// a reader fails); null and `systemCode` set when it cannot. One
// implementation file per platform.
std::FILE *OpenForAppend(const char *path, int *systemCode);

}  // namespace talonar::link::trace
