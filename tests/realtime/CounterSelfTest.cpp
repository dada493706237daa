/*
 * Checks the audio thread counter itself: a CountingScope counts the replaced heap and locking
 * calls made on its own thread, each once under its own kind. Other threads and stretches outside
 * any scope go uncounted, and printFirstOffenders reports the first call of each kind with its
 * stack. Every test starts and ends with counter::reset, so tallies never carry over, and the
 * fixture skips every test where the counter is unavailable. Most checks compare whole count
 * arrays, so a stray count under any other kind fails a case, not only a wrong count.
 */
#include <gtest/gtest.h>

#include "AudioThreadCounter.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <pthread.h>
#include <semaphore.h>
#include <shared_mutex>
#include <thread>
#include <utility>
#include <vector>

namespace
{
namespace counter = audioThreadCounter;
using counter::Kind;

// Keeps a pointer alive in the optimiser's eyes, so that an allocation made only to be counted
// is not elided.
void keep (const void* p)
{
    asm volatile ("" : : "g"(p) : "memory");
}

// Builds an expected Tally with the listed kinds set and every other kind as a default-constructed
// Tally holds it; a kind listed twice keeps its last count.
counter::Tally tallyOf (std::initializer_list<std::pair<Kind, uint64_t>> entries)
{
    counter::Tally t;
    for (const auto& [kind, count] : entries)
        t.counts[static_cast<size_t> (kind)] = count;
    return t;
}

class AudioThreadCounterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without the counter nothing would be counted and every expectation of zero would pass
        // vacuously, so the tests skip instead.
        if (! counter::available())
            GTEST_SKIP() << counter::unavailableReason();
        counter::reset();
    }

    void TearDown() override { counter::reset(); }
};

// Its 64-byte alignment is above the usual default new alignment of 16, so new CacheLine goes
// through the align_val_t forms of operator new and delete.
struct alignas (64) CacheLine
{
    char bytes[64];
};
} // namespace

TEST_F (AudioThreadCounterTest, VectorGrowthAndMutexLockOnAWatchedThreadAreCounted)
{
    std::mutex mutex;
    {
        counter::CountingScope watch;
        std::vector<int> v;
        v.push_back (1);
        keep (v.data());
        // The lock counts once; its unlock when the guard ends is not a counted call, so the three
        // are the vector's one allocation, the lock, and the vector's release at the end of the
        // scope.
        const std::lock_guard<std::mutex> lock (mutex);
    }

    const auto t = counter::tally();
    EXPECT_EQ (t[Kind::operatorNew], 1u) << t.describe();
    EXPECT_EQ (t[Kind::release], 1u) << t.describe();
    EXPECT_EQ (t[Kind::mutexLock], 1u) << t.describe();
    // The total of three shows that nothing else on this thread inside the scope, such as the
    // scope's own bookkeeping, was counted.
    EXPECT_EQ (t.total(), 3u) << t.describe();
}

// Every replaced call counts exactly once, under its own kind: an operator new is not also a
// malloc, and recording the first offender's stack (which the first call of each case does)
// adds nothing.
TEST_F (AudioThreadCounterTest, EachReplacedCallCountsOnceUnderItsKind)
{
    struct Case
    {
        const char* what;
        std::function<void()> action;
        counter::Tally expected;
    };

    // Each case lists every kind it should produce, so a call counted twice (an operator new also
    // seen as a malloc) shows up as an unexpected kind.
    const Case cases[] = {
        { "malloc, free",
          [] {
              auto* p = std::malloc (24);
              keep (p);
              std::free (p);
          },
          tallyOf ({ { Kind::malloc, 1 }, { Kind::release, 1 } }) },
        { "calloc, free",
          [] {
              auto* p = std::calloc (3, 8);
              keep (p);
              std::free (p);
          },
          tallyOf ({ { Kind::calloc, 1 }, { Kind::release, 1 } }) },
        { "malloc, realloc to grow, free",
          [] {
              auto* p = std::malloc (8);
              keep (p);
              // Growing to 64 KiB counts only as a realloc, with no extra malloc or release, even
              // if the block has to move.
              p = std::realloc (p, 1 << 16);
              keep (p);
              std::free (p);
          },
          tallyOf ({ { Kind::malloc, 1 }, { Kind::realloc, 1 }, { Kind::release, 1 } }) },
        { "aligned_alloc, free",
          [] {
              auto* p = std::aligned_alloc (64, 128);
              keep (p);
              std::free (p);
          },
          tallyOf ({ { Kind::alignedAlloc, 1 }, { Kind::release, 1 } }) },
        { "posix_memalign, free",
          [] {
              void* p = nullptr;
              // If the call fails p stays null, and the free of null below counts nothing.
              if (posix_memalign (&p, 64, 128) == 0)
                  keep (p);
              std::free (p);
          },
          tallyOf ({ { Kind::alignedAlloc, 1 }, { Kind::release, 1 } }) },
        { "free of nothing", [] { std::free (nullptr); }, tallyOf ({}) },
        { "new, delete",
          [] {
              auto* p = new int (7);
              keep (p);
              delete p;
          },
          tallyOf ({ { Kind::operatorNew, 1 }, { Kind::release, 1 } }) },
        { "new[], delete[]",
          [] {
              // Array new counts under the same kind as single new.
              auto* p = new int[100];
              keep (p);
              delete[] p;
          },
          tallyOf ({ { Kind::operatorNew, 1 }, { Kind::release, 1 } }) },
        { "nothrow new, delete",
          [] {
              // The nothrow form counts once even though it goes through the same allocation as
              // the throwing form.
              auto* p = new (std::nothrow) int (7);
              keep (p);
              delete p;
          },
          tallyOf ({ { Kind::operatorNew, 1 }, { Kind::release, 1 } }) },
        { "aligned new, aligned delete",
          [] {
              auto* p = new CacheLine();
              keep (p);
              delete p;
          },
          tallyOf ({ { Kind::operatorNew, 1 }, { Kind::release, 1 } }) },
        { "std::mutex lock and try_lock",
          [] {
              // A try_lock counts like a lock, whether or not it succeeds; the two unlocks count
              // nothing, hence two.
              std::mutex m;
              m.lock();
              m.unlock();
              if (m.try_lock())
                  m.unlock();
          },
          tallyOf ({ { Kind::mutexLock, 2 } }) },
        { "std::shared_mutex shared and exclusive",
          [] {
              // Shared and exclusive locking both count as rwLock, once each.
              std::shared_mutex m;
              m.lock_shared();
              m.unlock_shared();
              m.lock();
              m.unlock();
          },
          tallyOf ({ { Kind::rwLock, 2 } }) },
        { "spin lock",
          [] {
              // Only the lock counts; init, unlock and destroy are not counted calls.
              pthread_spinlock_t s;
              pthread_spin_init (&s, PTHREAD_PROCESS_PRIVATE);
              pthread_spin_lock (&s);
              pthread_spin_unlock (&s);
              pthread_spin_destroy (&s);
          },
          tallyOf ({ { Kind::spinLock, 1 } }) },
        { "semaphore wait and trywait",
          [] {
              sem_t s;
              // The initial value of 2 lets both the wait and the trywait succeed at once, so the
              // case never blocks and counts two waits.
              sem_init (&s, 0, 2);
              sem_wait (&s);
              sem_trywait (&s);
              sem_destroy (&s);
          },
          tallyOf ({ { Kind::semaphoreWait, 2 } }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Reset per case so that each tally holds that case's calls alone.
        counter::reset();
        {
            counter::CountingScope watch;
            c.action();
        }
        const auto t = counter::tally();
        EXPECT_EQ (t.counts, c.expected.counts) << "counted " << t.describe() << ", expected "
                                                << c.expected.describe();
    }
}

TEST_F (AudioThreadCounterTest, OtherThreadsAndUnwatchedStretchesAreNotCounted)
{
    std::atomic<bool> go { false }, done { false };
    // The thread is created and later joined outside the watched scope, so their own allocations
    // and waits are not in the tally.
    std::thread other ([&] {
        while (! go.load (std::memory_order_acquire))
            std::this_thread::yield();

        std::mutex m;
        for (int i = 0; i < 1000; ++i)
        {
            std::vector<int> v (static_cast<size_t> (i + 1));
            keep (v.data());
            const std::lock_guard<std::mutex> lock (m);
        }
        done.store (true, std::memory_order_release);
    });

    {
        // The watched thread only waits on atomics while the other one allocates and locks.
        counter::CountingScope watch;
        go.store (true, std::memory_order_release);
        while (! done.load (std::memory_order_acquire))
            std::this_thread::yield();

        // A nested scope leaves its outer one watching when it ends.
        {
            counter::CountingScope inner;
        }
        auto* p = std::malloc (16);
        keep (p);
        std::free (p);
    }
    other.join();

    // Watching has ended on this thread.
    auto* q = std::malloc (16);
    keep (q);
    std::free (q);

    const auto t = counter::tally();
    // Only the watched malloc and its free: none of the other thread's thousand allocations and
    // locks, and not the unwatched malloc after the scope.
    EXPECT_EQ (t.counts, tallyOf ({ { Kind::malloc, 1 }, { Kind::release, 1 } }).counts) << t.describe();
}

TEST_F (AudioThreadCounterTest, FirstCallOfEachKindIsReportedWithItsStack)
{
    {
        counter::CountingScope watch;
        for (int i = 0; i < 2; ++i)
        {
            // Two rounds, so the report must show each kind only once, for its earliest call.
            auto* p = std::calloc (2, 32);
            keep (p);
            std::free (p);
        }
    }

    ::testing::internal::CaptureStderr();
    counter::printFirstOffenders();
    const auto printed = ::testing::internal::GetCapturedStderr();

    // One stack per kind, the earliest first, each going through the replacement that counted it.
    const auto callocAt = printed.find ("first calloc (the first call counted), made from:\n");
    const auto releaseAt = printed.find ("first heap release, made from:\n");
    ASSERT_NE (callocAt, std::string::npos) << printed;
    ASSERT_NE (releaseAt, std::string::npos) << printed;
    EXPECT_LT (callocAt, releaseAt) << printed;
    // The frame names the replacement that counted the call, as "calloc+offset" in the backtrace
    // symbol format.
    EXPECT_NE (printed.find ("(calloc+", callocAt), std::string::npos) << printed;
    EXPECT_NE (printed.find ("(free+", releaseAt), std::string::npos) << printed;
    // No second calloc report, although calloc was called twice.
    EXPECT_EQ (printed.find ("first calloc", callocAt + 1), std::string::npos) << printed;

    // Reset also clears the recorded offenders, so nothing is printed afterwards.
    counter::reset();
    ::testing::internal::CaptureStderr();
    counter::printFirstOffenders();
    EXPECT_EQ (::testing::internal::GetCapturedStderr(), "");
}
