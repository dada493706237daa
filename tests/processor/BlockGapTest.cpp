#include <gtest/gtest.h>

#include "processor/BlockGap.h"

TEST (BlockGap, LimitIsThreeBlocksButAtLeast250Ms)
{
    struct Case
    {
        int numSamples;
        double sampleRate;
        uint32_t expected;
    };

    const Case cases[] = {
        { 512, 48000.0, 250 },   // 32 ms: the floor
        { 8192, 48000.0, 512 },  // exactly three blocks
        { 4096, 44100.0, 278 },  // 278.6, truncated
        { 4000, 48000.0, 250 },  // 250 exactly, either way
        { 4001, 48000.0, 250 },  // 250.06, truncated back to the floor
        { 0, 48000.0, 250 },     // an empty block
        { 1 << 20, 0.001, 0xFFFFFFFFu }, // absurd rate: saturates instead of overflowing
    };

    for (const auto& c : cases)
        EXPECT_EQ (blockGap::limitMs (c.numSamples, c.sampleRate), c.expected)
            << c.numSamples << " samples at " << c.sampleRate << " Hz";
}

TEST (BlockGap, GapMustExceedTheLimitAndSurvivesTheCounterWrap)
{
    struct Case
    {
        uint32_t lastBlockMs, nowMs, limit;
        bool exceeds;
    };

    const Case cases[] = {
        { 1000, 1250, 250, false },              // equal to the limit
        { 1000, 1251, 250, true },               // one millisecond more
        { 4294967296u - 296u, 100, 250, true },  // wrapped: 396 ms
        { 4294967296u - 296u, 100, 396, false },
        { 4294967295u, 5, 250, false },          // wrapped: 6 ms
        { 0, 0, 250, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (blockGap::exceedsLimit (c.nowMs, c.lastBlockMs, c.limit), c.exceeds)
            << "last " << c.lastBlockMs << " now " << c.nowMs << " limit " << c.limit;
}
