/*
 * Checks the platform layer from the bottom up: the memory pool and heap, memory and file streams,
 * mutexes, events and threads, the millisecond clock, and the CMThread class. Pool tests build a
 * region by hand and read its block headers directly, so they depend on the exact header layout.
 * The thread tests share atomic flags with the thread they start, because an event signal is lost
 * when nobody is waiting for it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/media/CMThread.h"
#include "platform/media/PlatMem.h"
#include "platform/media/PlatStream.h"
#include "platform/media/PlatSync.h"

namespace {

// A pool region with one free block of `dataBytes` and the end marker.
std::vector<int32_t> MakePool(int32_t dataBytes) {
    // The words are a two-word header (size, used), the data, and a two-word end marker. For 100
    // bytes that is 2 + 25 + 2 = 29 words with the marker at index 27. `dataBytes` must be a
    // multiple of 4.
    std::vector<int32_t> pool(2 + dataBytes / 4 + 2, 0);
    pool[0] = dataBytes;
    pool[1] = 0;
    pool[2 + dataBytes / 4] = -1;
    return pool;
}

// The header lies directly in front of the bytes handed out, so one header back from the block is
// its own.
PlatMemBlockHeader* HeaderOf(void* block) {
    return static_cast<PlatMemBlockHeader*>(block) - 1;
}

}  // namespace

TEST(PlatMem, PoolFirstFitSplitsAndMerges) {
    auto pool = MakePool(100);
    void* a = PlatMemAlloc(pool.data(), 10);
    ASSERT_NE(a, nullptr);
    // Sizes are rounded up to a multiple of 4, so 10 becomes 12. Splitting costs a header of 8
    // bytes, which leaves 100 - 12 - 8 = 80 for the free block behind it.
    EXPECT_EQ(HeaderOf(a)->size, 12);
    EXPECT_EQ(HeaderOf(a)->used, 1);
    auto* rest = reinterpret_cast<PlatMemBlockHeader*>(static_cast<uint8_t*>(a) + 12);
    EXPECT_EQ(rest->size, 80);
    EXPECT_EQ(rest->used, 0);

    void* b = PlatMemAlloc(pool.data(), 20);
    ASSERT_EQ(b, rest + 1);
    EXPECT_EQ(PlatMemAlloc(pool.data(), 100), nullptr);
    EXPECT_EQ(PlatMemAlloc(pool.data(), 0), nullptr);

    // Freeing the two neighbours gives back one block of the whole pool.
    PlatMemFree(pool.data(), b);
    PlatMemFree(pool.data(), a);
    // The header between the blocks becomes data again: 12 + 8 + 80 = 100. Without merging, the
    // request for 100 below would fail.
    EXPECT_EQ(pool[0], 100);
    EXPECT_EQ(pool[1], 0);
    EXPECT_EQ(PlatMemAlloc(pool.data(), 100), pool.data() + 2);
}

TEST(PlatMem, PoolHandsOutWholeBlockWhenRemainderIsSmall) {
    auto pool = MakePool(100);
    void* a = PlatMemAlloc(pool.data(), 70);
    ASSERT_NE(a, nullptr);
    // 70 is rounded to 72, and the 28 bytes left over would hold a header and only 20 bytes of
    // data. The block is not split and its size stays 100, so even 4 more bytes cannot be had.
    EXPECT_EQ(HeaderOf(a)->size, 100);
    EXPECT_EQ(PlatMemAlloc(pool.data(), 4), nullptr);
    PlatMemFree(pool.data(), a);
    EXPECT_EQ(pool[1], 0);
}

TEST(PlatMem, HeapAndByteFunctions) {
    // A null pool means the heap, and the block must be freed with a null pool too.
    auto* p = static_cast<uint8_t*>(PlatMemAlloc(nullptr, 16));
    ASSERT_NE(p, nullptr);
    PlatMemSet(p, 0xAB, 16);
    uint8_t q[16];
    PlatMemCopy(q, p, 16);
    EXPECT_EQ(PlatMemCompare(p, q, 16), 0);
    q[3] = 0xFF;  // unsigned comparison: 0xFF > 0xAB
    EXPECT_LT(PlatMemCompare(p, q, 16), 0);
    for (int i = 0; i < 16; ++i) p[i] = static_cast<uint8_t>(i);
    // The ranges overlap. A plain forward byte copy would read bytes it had already overwritten
    // and leave 1 in p[9] instead of 7.
    PlatMemMove(p + 2, p, 8);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[9], 7);
    char s[8];
    EXPECT_STREQ(PlatStrCopy(s, "abc"), "abc");
    PlatMemFree(nullptr, p);
    PlatMemFree(nullptr, nullptr);
}

TEST(PlatStream, OwnedChunkSizes) {
    // A request of 0 or above 16384 gets 16384 bytes; smaller ones get what they ask for.
    struct Case {
        int32_t ask, got;
    } cases[] = {{0, 16384}, {20000, 16384}, {16384, 16384}, {100, 100}};
    for (const Case& c : cases) {
        PlatStream* s = PlatStreamOpenMem(nullptr, c.ask);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->length, c.got) << c.ask;
        EXPECT_EQ(s->flags, PLAT_STREAM_OWNS_CHAIN);
        // The buffer is ten bytes too long and filled with 0xEE, so the read has to stop at the
        // end of the stream and the zeros must come from the stream itself.
        std::vector<uint8_t> buf(c.got + 10, 0xEE);
        EXPECT_EQ(PlatStreamRead(s, buf.data(), c.got + 10), c.got);
        for (int32_t i = 0; i < c.got; ++i) ASSERT_EQ(buf[i], 0) << i;
        EXPECT_EQ(PlatStreamClose(s), 1);
    }
}

TEST(PlatStream, ReadAndSeekOverCallerBytes) {
    const uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    PlatStream* s = PlatStreamOpenMem(data, 10);
    ASSERT_NE(s, nullptr);
    uint8_t buf[20];
    EXPECT_EQ(PlatStreamRead(s, buf, 20), 10);
    EXPECT_EQ(PlatStreamRead(s, buf, 20), 0);

    // Origin 0 counts from the start, 1 from the end and 2 from the current position, unlike the
    // usual order of SEEK_CUR and SEEK_END. Positions are held within 0 to 10: 4 past the end
    // gives 10, and 100 back from 3 gives 0. An unknown origin returns 1 and leaves the position
    // at 5.
    struct Case {
        int32_t origin, offset, result, tell;
    } cases[] = {
        {1, -4, 0, 6}, {1, 4, 0, 10}, {0, 3, 0, 3}, {2, -100, 0, 0}, {2, 5, 0, 5}, {3, 1, 1, 5},
    };
    // The rows share one stream, so a row with origin 2 starts where the row before it ended.
    for (const Case& c : cases) {
        EXPECT_EQ(PlatStreamSeek(s, c.origin, c.offset), c.result) << c.origin << "," << c.offset;
        EXPECT_EQ(PlatStreamTell(s), c.tell) << c.origin << "," << c.offset;
    }
    EXPECT_EQ(PlatStreamRead(s, buf, 2), 2);
    EXPECT_EQ(buf[0], 5);
    EXPECT_EQ(PlatStreamClose(s), 1);
}

TEST(PlatStream, FileStreamAndUnknownKind) {
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs("hello world", f);
    auto* s = static_cast<PlatStream*>(PlatMemAlloc(nullptr, sizeof(PlatStream)));
    PlatMemSet(s, 0, sizeof(PlatStream));
    s->kind = PLAT_STREAM_FILE;
    s->data = f;
    // Five back from the end of 11 bytes is position 6, the start of "world".
    EXPECT_EQ(PlatStreamSeek(s, 1, -5), 0);
    EXPECT_EQ(PlatStreamTell(s), 6);
    char buf[8] = {};
    EXPECT_EQ(PlatStreamRead(s, buf, 7), 5);
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(PlatStreamClose(s), 1);

    PlatStream other{};
    // For an unknown kind each call gives 0. From a seek that is also the success value, so the
    // result does not show that nothing moved.
    other.kind = 7;
    EXPECT_EQ(PlatStreamRead(&other, buf, 4), 0);
    EXPECT_EQ(PlatStreamSeek(&other, 0, 1), 0);
    EXPECT_EQ(PlatStreamTell(&other), 0);
    EXPECT_EQ(PlatStreamClose(&other), 0);
}

TEST(PlatSync, NullHandlesAndNonBlockingWait) {
    EXPECT_EQ(PlatMutexLock(nullptr), PLAT_NULL_HANDLE);
    EXPECT_EQ(PlatMutexUnlock(nullptr), PLAT_NULL_HANDLE);
    // Destroying or joining a null handle counts as success, so cleanup code needs no check; using
    // one is reported.
    EXPECT_EQ(PlatMutexDestroy(nullptr), PLAT_OK);
    EXPECT_EQ(PlatEventWait(nullptr, -1), PLAT_NULL_HANDLE);
    EXPECT_EQ(PlatEventSignal(nullptr), PLAT_NULL_HANDLE);
    EXPECT_EQ(PlatEventDestroy(nullptr), PLAT_OK);
    EXPECT_EQ(PlatThreadCreate(nullptr, nullptr), nullptr);
    EXPECT_EQ(PlatThreadJoin(nullptr), PLAT_OK);

    PlatEvent* e = PlatEventCreate();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(PlatEventWait(e, 1), PLAT_FAILED);
    EXPECT_EQ(PlatEventWait(e, 5000), PLAT_FAILED);
    PlatEventDestroy(e);
}

TEST(PlatSync, EventWaitReturnsAfterSignal) {
    struct Shared {
        PlatEvent* event;
        std::atomic<bool> woken{false};
        std::atomic<bool> waiting{false};
        std::atomic<bool> left{false};
    } shared{PlatEventCreate()};

    PlatThread* t = PlatThreadCreate(
        [](void* arg) -> void* {
            auto* sh = static_cast<Shared*>(arg);
            // A bare condition: loop on our own flag around the wait.
            while (!sh->woken.load()) {
                // Set before the wait begins, so the other side may see it while this thread is
                // not yet waiting. That is why a single signal would not be enough.
                sh->waiting.store(true);
                EXPECT_EQ(PlatEventWait(sh->event, PLAT_WAIT_FOREVER), PLAT_OK);
            }
            sh->left.store(true);
            return nullptr;
        },
        &shared);
    ASSERT_NE(t, nullptr);
    while (!shared.waiting.load()) PlatThreadSleep(nullptr, 1);
    EXPECT_FALSE(shared.left.load());
    // The flag must be set before signalling, or the waiter could wake, find it still false and
    // wait again.
    shared.woken.store(true);
    // Signals are not remembered: repeat until the waiter has left.
    while (!shared.left.load()) {
        EXPECT_EQ(PlatEventSignal(shared.event), PLAT_OK);
        PlatThreadSleep(nullptr, 1);
    }
    // The thread uses `shared`, which lives on this stack, so it must have ended before the event
    // is destroyed and the function returns.
    PlatThreadJoin(t);
    PlatEventDestroy(shared.event);
}

TEST(PlatTime, StartsAtZeroAndIsMonotonic) {
    uint32_t first = PlatTimeMs();
    EXPECT_LT(first, 1000u);  // the base is fixed by the first call in this process
    uint32_t last = first;
    for (int i = 0; i < 5; ++i) {
        PlatThreadSleep(nullptr, 2);
        uint32_t now = PlatTimeMs();
        // A sleep of at least 2 ms crosses a millisecond boundary even when the clock cuts off
        // fractions.
        EXPECT_GE(now, last + 1);
        last = now;
    }
}

namespace {

class CountingThread : public CMThread {
  public:
    // The thread must stop here, while the members that Run uses still exist; the base destructor
    // runs after they are gone. Tests that already called Exit go through it a second time.
    ~CountingThread() override { Exit(); }
    std::atomic<int> loops{0};
    std::atomic<bool> ended{false};
    // A plain bool is enough because it is only changed before Start.
    bool loopForever = true;
    // Exit leaves the flag set, and Run would leave its loop at once on the next start.
    void Rearm() { m_nExit.store(0); }

  protected:
    int32_t Run() override {
        while (loopForever && m_nExit.load() == 0) {
            ++loops;
            Sleep(1);
        }
        int32_t result = CMThread::Run();
        ended.store(true);  // after the final signal, which nobody hears
        return result;
    }
};

}  // namespace

TEST(CMThread, StartExitAndRestart) {
    CountingThread t;
    EXPECT_EQ(t.Start(), 1);
    EXPECT_EQ(t.Start(), 1);  // already running
    EXPECT_EQ(t.Resume(), 1);
    while (t.loops.load() == 0) PlatThreadSleep(nullptr, 1);
    EXPECT_EQ(t.Exit(), 1);
    // Set at the very end of Run, so seeing it here shows that Exit waited for the body to finish.
    EXPECT_TRUE(t.ended.load());
    EXPECT_FALSE(t.IsRunning());

    // A derived class may clear the flag and start again.
    t.ended = false;
    // Cleared before Start, so that the wait below is ended by the new thread and not by the old
    // count.
    t.loops = 0;
    t.Rearm();
    EXPECT_EQ(t.Start(), 1);
    while (t.loops.load() == 0) PlatThreadSleep(nullptr, 1);
    EXPECT_EQ(t.Exit(), 1);
    EXPECT_TRUE(t.ended.load());
}

TEST(CMThread, ExitAfterBodyEndedDoesNotBlock) {
    CountingThread t;
    t.loopForever = false;
    ASSERT_EQ(t.Start(), 1);
    while (!t.ended.load()) PlatThreadSleep(nullptr, 1);
    // The final signal went out before this call and is not remembered, so Exit must not depend on
    // hearing it.
    EXPECT_EQ(t.Exit(), 1);
}
