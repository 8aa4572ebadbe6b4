// Counts heap allocations made by one thread, by replacing malloc and its
// relatives for the whole program that links this in. Not for sanitizer
// builds, which replace malloc themselves.
#pragma once

namespace talonar::testing {

// Starts counting the allocations of the calling thread from zero.
void StartCountingAllocations();

// Stops counting and returns how many allocations the thread made.
long StopCountingAllocations();

}  // namespace talonar::testing
