/*
 * Each allocating function defined here calls Note and passes the request on to glibc's matching
 * __libc_ entry. Memory therefore still comes from glibc's own heap, and its free, which is not
 * replaced, can release it.
 */
#include "alloc_counter.h"

#include <malloc.h>
#include <stdlib.h>

#include <atomic>
#include <cerrno>

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void *__libc_memalign(size_t, size_t);

namespace {
// Per thread, so allocations of other threads go uncounted. The counter itself is shared, and a
// start on a second thread would reset the first one's count.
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
    return *p != nullptr ? 0 : ENOMEM;
}
extern "C" void *aligned_alloc(size_t a, size_t n) {
    Note();
    return __libc_memalign(a, n);
}

namespace talonar::testing {

void StartCountingAllocations() {
    allocations = 0;
    counting = true;
}

long StopCountingAllocations() {
    counting = false;
    return allocations.load();
}

}  // namespace talonar::testing
