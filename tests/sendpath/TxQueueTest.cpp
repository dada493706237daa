/*
 * Exercises TxQueue on a single thread, reaching into its indices and slots through TxQueueProbe.
 * Each block is tagged by filling every sample with one value, so a slot's contents show which
 * push wrote it. The cases pin the capacity of 32, and fullness taken as the unsigned difference
 * write minus read. They also pin how a slot is chosen from the index as it wraps past 2^32, and a
 * flush that moves only the read index.
 */
#include <gtest/gtest.h>

#include "sendpath/TxQueue.h"
#include "Probes.h"

#include <memory>

namespace
{
void fillBlock (int16_t (&pcm)[TxBlock::samples], int16_t tag)
{
    for (auto& s : pcm)
        s = tag;
}

bool pushTagged (TxQueue& q, int16_t tag, uint32_t stamp)
{
    int16_t pcm[TxBlock::samples];
    fillBlock (pcm, tag);
    return q.push (pcm, stamp);
}
} // namespace

TEST (TxQueue, FullAtExactly32RefusesTheNewestAndKeepsTheQueued)
{
    auto q = std::make_unique<TxQueue>();

    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE (pushTagged (*q, static_cast<int16_t> (i), static_cast<uint32_t> (100 + i)));

    // Write is 32 ahead of read, so the 33rd push is refused and write stays put.
    EXPECT_FALSE (pushTagged (*q, 999, 999));
    EXPECT_EQ (TxQueueProbe::write (*q).load(), 32u);

    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ (TxQueueProbe::slots (*q)[static_cast<size_t> (i)].pcm[TxBlock::samples - 1], i);
        EXPECT_EQ (TxQueueProbe::slots (*q)[static_cast<size_t> (i)].captureTimeMs, static_cast<uint32_t> (100 + i));
    }

    // Once the consumer takes one, there is room again.
    TxBlock out;
    ASSERT_TRUE (q->take (out));
    EXPECT_EQ (out.pcm[0], 0);
    EXPECT_EQ (out.captureTimeMs, 100u);
    // Index 32 maps back onto slot 0, the one the take just freed.
    EXPECT_TRUE (pushTagged (*q, 32, 132));
    EXPECT_EQ (TxQueueProbe::slots (*q)[0].pcm[0], 32);
}

TEST (TxQueue, FullnessIsTheUnsignedDifferenceAcrossTheWrap)
{
    auto q = std::make_unique<TxQueue>();
    // Write 5 minus read 2^32 - 27 wraps to 32 in unsigned arithmetic, so the queue counts as full
    // although write is numerically smaller.
    TxQueueProbe::read (*q).store (0xFFFFFFFFu - 26u); // 2^32 - 27
    TxQueueProbe::write (*q).store (5u);

    EXPECT_FALSE (pushTagged (*q, 1, 1));
    EXPECT_EQ (TxQueueProbe::write (*q).load(), 5u);

    TxBlock out;
    ASSERT_TRUE (q->take (out));
    EXPECT_TRUE (pushTagged (*q, 1, 1));
    EXPECT_EQ (TxQueueProbe::write (*q).load(), 6u);
}

TEST (TxQueue, IndicesRunThroughTheWrapInSlotOrder)
{
    auto q = std::make_unique<TxQueue>();
    // Both indices sit 2 below the wrap. Slots follow the index modulo 32, so 0xFFFFFFFE lands in
    // slot 30, and five pushes fill slots 30, 31, 0, 1 and 2 and leave write at 3.
    TxQueueProbe::read (*q).store (0xFFFFFFFEu);
    TxQueueProbe::write (*q).store (0xFFFFFFFEu);

    for (int16_t tag = 0; tag < 5; ++tag)
        ASSERT_TRUE (pushTagged (*q, tag, 0));

    EXPECT_EQ (TxQueueProbe::write (*q).load(), 3u);
    const size_t expectedSlots[] = { 30, 31, 0, 1, 2 };
    for (int16_t tag = 0; tag < 5; ++tag)
        EXPECT_EQ (TxQueueProbe::slots (*q)[expectedSlots[tag]].pcm[0], tag);

    TxBlock out;
    for (int16_t tag = 0; tag < 5; ++tag)
    {
        ASSERT_TRUE (q->take (out));
        EXPECT_EQ (out.pcm[0], tag);
    }
    EXPECT_FALSE (q->take (out));
}

TEST (TxQueue, FlushEmptiesWithoutTouchingTheProducerSide)
{
    auto q = std::make_unique<TxQueue>();
    q->flush();
    EXPECT_EQ (TxQueueProbe::read (*q).load(), 0u);

    for (int16_t tag = 0; tag < 7; ++tag)
        pushTagged (*q, tag, 0);

    q->flush();
    EXPECT_EQ (TxQueueProbe::read (*q).load(), 7u);
    EXPECT_EQ (TxQueueProbe::write (*q).load(), 7u);

    TxBlock out;
    EXPECT_FALSE (q->take (out));
}
