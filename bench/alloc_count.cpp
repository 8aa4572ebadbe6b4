// Heap allocations made by the commanding thread while commands run against
// the simulator. Counts by replacing malloc and its relatives; target 0.
#include <malloc.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "link/link.h"
#include "link/link_internal.h"
#include "sim/simulator.h"

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void *__libc_memalign(size_t, size_t);

namespace {
thread_local bool counting = false;
std::atomic<long> allocations{0};
void Note() {
    if (counting) ++allocations;
}
}  // namespace

extern "C" void *malloc(size_t n) {
    Note();
    return __libc_malloc(n);
}
extern "C" void *calloc(size_t n, size_t m) {
    Note();
    return __libc_calloc(n, m);
}
extern "C" void *realloc(void *p, size_t n) {
    Note();
    return __libc_realloc(p, n);
}
extern "C" void *memalign(size_t a, size_t n) {
    Note();
    return __libc_memalign(a, n);
}
extern "C" int posix_memalign(void **p, size_t a, size_t n) {
    Note();
    *p = __libc_memalign(a, n);
    return *p ? 0 : 12;
}
extern "C" void *aligned_alloc(size_t a, size_t n) {
    Note();
    return __libc_memalign(a, n);
}

namespace {
RetData kept;
int failures = 0;
void Keep(RetData *r) {
    kept = *r;
    if (r->ErrorFlags & (FlagChecksumMismatch | FlagNak | FlagNoAnswer)) ++failures;
}
}  // namespace

int main() {
    using namespace talonar;
    // The counter must see this thread's allocations at all.
    counting = true;
    std::string probe(100, 'x');
    counting = false;
    if (allocations.exchange(0) != 1) {
        std::fprintf(stderr, "allocation counter does not work\n");
        return 2;
    }

    sim::Simulator simulator({sim::Receipt::Fiscal, 12345, 5000});
    ::setenv("TALONAR_COM1", simulator.devicePath().c_str(), 1);
    if (OpenPort(1, 115200) < 0) {
        std::fprintf(stderr, "cannot open the simulator's port\n");
        return 2;
    }
    constexpr int Rounds = 4;
    int commands = 0;
    counting = true;
    for (int i = 0; i < Rounds; ++i) {
        GetTransactionStatus(nullptr, Keep, 0, 1);
        ItemInfo(nullptr, Keep, 0);
        GetRegistrarStatus(nullptr, Keep, 0, 1);
        ReceiptTotal(nullptr, Keep, 0, "", 'P', 0.01);
        commands += 4;
    }
    CancelReceipt(nullptr, Keep, 0);
    ++commands;
    counting = false;
    ClosePort();
    std::printf("heap allocations during %d commands: %ld (target 0); unanswered: %d\n", commands,
                allocations.load(), failures);
    return allocations.load() == 0 && failures == 0 ? 0 : 1;
}
