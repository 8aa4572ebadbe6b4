// No heap allocation on the commanding thread while a command runs.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "link_test_util.h"
#include "pty_peer.h"

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void *__libc_memalign(size_t, size_t);

namespace {
thread_local bool counting = false;
std::atomic<int> allocations{0};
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

namespace talonar::link::test {
namespace {

RetData kept;
void Keep(RetData *r) { kept = *r; }

TEST(NoAllocation, WholeCommandAllocatesNothing) {
    // The counter sees what this thread allocates.
    counting = true;
    std::string probe(100, 'x');
    counting = false;
    ASSERT_EQ(allocations.exchange(0), 1);

    ResetForTesting();
    PtyPeer peer;
    ::setenv("TALONAR_COM7", peer.Path().c_str(), 1);
    ASSERT_GE(OpenPort(7, 115200), 0);
    const Bytes answer = AnswerFrame(76, "1,1,12345,5000");
    std::thread registrar([&] {
        for (int i = 0; i < 3; ++i) {
            peer.ReadFrame();
            peer.Write(answer);
        }
    });
    counting = true;
    for (int i = 0; i < 2; ++i) GetTransactionStatus(nullptr, Keep, 0, 1);
    ReceiptTotal(nullptr, Keep, 0, "", 'C', 12.5);
    counting = false;
    registrar.join();
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(kept.ErrorFlags, 0u);
    ResetForTesting();
}

}  // namespace
}  // namespace talonar::link::test
