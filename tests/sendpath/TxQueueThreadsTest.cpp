#include <gtest/gtest.h>

#include "sendpath/TxQueue.h"
#include "Probes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The send queue between two real threads: a producer playing the audio thread, which pushes
// numbered blocks and counts a refused push as a dropped block as the transport does, and a
// consumer playing the drain, which takes blocks and now and then flushes. Afterwards every
// block is accounted for, in order. Meant to run under ThreadSanitizer as well.
namespace
{
constexpr uint32_t blocksPerRun = 20000;

// Block k's sample i. Blocks k and k + 32 share a slot and differ in every sample, so a block
// that mixes two pushes shows at any position.
int16_t sampleOf (uint32_t block, int i) noexcept
{
    return static_cast<int16_t> (static_cast<uint16_t> (block * 31u + static_cast<uint32_t> (i) * 7u));
}

bool isIntact (const TxBlock& b) noexcept
{
    for (int i = 0; i < TxBlock::samples; ++i)
        if (b.pcm[i] != sampleOf (b.captureTimeMs, i))
            return false;
    return true;
}

struct DrainPace
{
    const char* what;
    int stallEvery;  // after this many takes, wait until the producer has dropped another block
    int flushEvery;  // after this many takes, flush (with at least one block queued)
};

// What the consumer did, in order: a block taken (its number), or a flush and how many it
// discarded.
struct DrainEvent
{
    bool flush;
    uint32_t value;
};

struct Run
{
    std::vector<uint32_t> pushed;   // block numbers the queue accepted, in push order
    std::vector<uint32_t> refused;  // block numbers it refused
    uint32_t droppedCounter = 0;    // the transport-style counter of refused pushes
    std::vector<DrainEvent> drained;
    int torn = 0;
};

Run runProducerAndConsumer (const DrainPace& pace)
{
    auto queue = std::make_unique<TxQueue>();
    Run run;
    run.pushed.reserve (blocksPerRun);
    run.refused.reserve (blocksPerRun);
    run.drained.reserve (blocksPerRun);

    std::atomic<uint32_t> droppedBlocks { 0 };
    std::atomic<bool> producerDone { false };
    std::atomic<bool> consumerDone { false }; // only a queue gone wrong ends the consumer early

    std::thread producer ([&] {
        int16_t pcm[TxBlock::samples];
        for (uint32_t k = 0; k < blocksPerRun; ++k)
        {
            for (int i = 0; i < TxBlock::samples; ++i)
                pcm[i] = sampleOf (k, i);

            if (queue->push (pcm, k))
            {
                run.pushed.push_back (k);
                continue;
            }

            // As Transport::pushTxFrame does. Release, so that a consumer that waits for a drop
            // and sees this one also sees the full queue that caused it.
            droppedBlocks.fetch_add (1, std::memory_order_release);
            run.refused.push_back (k);

            // The next block comes later, as the next audio callback would: once there is room.
            // sendWrite is this thread's own index (relaxed); acquire on the consumer's, as push.
            const auto write = TxQueueProbe::write (*queue).load (std::memory_order_relaxed);
            while (write - TxQueueProbe::read (*queue).load (std::memory_order_acquire) == TxQueue::capacity
                   && ! consumerDone.load (std::memory_order_relaxed))
                std::this_thread::yield();
        }
        // Release: the consumer that sees this also sees every push above.
        producerDone.store (true, std::memory_order_release);
    });

    std::thread consumer ([&] {
        TxBlock block;
        int taken = 0;
        // A queue that hands out more than was pushed would keep this loop going for ever.
        while (run.drained.size() < 2 * blocksPerRun)
        {
            // Read before the take: a stall after it waits for a refusal that comes later than
            // this, and the room the take makes guarantees one (the producer refills and meets a
            // full queue), so neither thread can wait for the other for ever.
            const auto droppedBeforeTake = droppedBlocks.load (std::memory_order_acquire);

            if (queue->take (block))
            {
                ++taken;
                if (! isIntact (block))
                    ++run.torn;
                run.drained.push_back ({ false, block.captureTimeMs });

                if (pace.stallEvery > 0 && taken % pace.stallEvery == 0)
                {
                    // Stall until the producer has met a full queue (or has finished).
                    while (droppedBlocks.load (std::memory_order_acquire) == droppedBeforeTake
                           && ! producerDone.load (std::memory_order_acquire))
                        std::this_thread::yield();
                }

                if (pace.flushEvery > 0 && taken % pace.flushEvery == 0)
                {
                    // sendRead is this thread's own index: relaxed loads see its own stores.
                    while (TxQueueProbe::write (*queue).load (std::memory_order_acquire) == TxQueueProbe::read (*queue).load (std::memory_order_relaxed)
                           && ! producerDone.load (std::memory_order_acquire))
                        std::this_thread::yield();

                    const auto before = TxQueueProbe::read (*queue).load (std::memory_order_relaxed);
                    queue->flush();
                    const auto after = TxQueueProbe::read (*queue).load (std::memory_order_relaxed);
                    run.drained.push_back ({ true, after - before });
                }
                continue;
            }

            // Empty. Once the producer is done and the queue is still empty, nothing more comes.
            if (producerDone.load (std::memory_order_acquire))
            {
                if (! queue->take (block))
                    break;
                ++taken;
                if (! isIntact (block))
                    ++run.torn;
                run.drained.push_back ({ false, block.captureTimeMs });
                continue;
            }
            std::this_thread::yield();
        }
        consumerDone.store (true, std::memory_order_relaxed); // a plain flag
    });

    producer.join();
    consumer.join();
    run.droppedCounter = droppedBlocks.load (std::memory_order_relaxed);
    return run;
}
} // namespace

TEST (TxQueueThreads, EveryBlockArrivesWholeInOrderOrIsCountedAsDropped)
{
    const DrainPace paces[] = {
        { "drain keeps up", 0, 0 },
        { "drain stalls until the queue overflows", 200, 0 },
        { "drain flushes now and then", 0, 150 },
        { "drain stalls and flushes", 170, 230 },
    };

    for (const auto& pace : paces)
    {
        SCOPED_TRACE (pace.what);
        const auto run = runProducerAndConsumer (pace);

        EXPECT_EQ (run.torn, 0);
        EXPECT_EQ (run.droppedCounter, run.refused.size());
        ASSERT_EQ (run.pushed.size() + run.refused.size(), blocksPerRun);

        // Walk what the queue accepted alongside what the drain did: each taken block is the
        // next accepted one (nothing reordered, duplicated or skipped), each flush discards the
        // next ones, and in the end every accepted block is accounted for.
        size_t next = 0;
        size_t taken = 0, flushed = 0;
        std::string firstMismatch;
        for (const auto& e : run.drained)
        {
            if (e.flush)
            {
                next += e.value;
                flushed += e.value;
                continue;
            }
            if (firstMismatch.empty() && (next >= run.pushed.size() || run.pushed[next] != e.value))
                firstMismatch = "drain event " + std::to_string (&e - run.drained.data()) + " took block "
                              + std::to_string (e.value) + " where accepted block number " + std::to_string (next)
                              + (next < run.pushed.size() ? " (" + std::to_string (run.pushed[next]) + ")" : " (none)")
                              + " was due";
            ++next;
            ++taken;
        }
        EXPECT_EQ (firstMismatch, "");
        EXPECT_EQ (next, run.pushed.size());
        EXPECT_EQ (taken + flushed + run.refused.size(), blocksPerRun);

        // Each pace exercised what it is there for: every stall ends with a refused push and
        // every flush discards at least one block, but for the last of each, which may meet a
        // producer that has finished.
        EXPECT_GT (taken, blocksPerRun / 4);
        if (pace.stallEvery > 0)
        {
            EXPECT_GE (run.refused.size() + 1, taken / static_cast<size_t> (pace.stallEvery));
        }
        if (pace.flushEvery > 0)
        {
            EXPECT_GE (flushed + 1, taken / static_cast<size_t> (pace.flushEvery));
        }
    }
}
