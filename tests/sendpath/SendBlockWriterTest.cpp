/*
 * Checks the float-to-16-bit conversion and the writer that gathers converted samples into
 * fixed-size blocks, handing each full block to a callback with the stamp of the sample that
 * completed it. The collector keeps the writer's frame and position between calls, as a caller's
 * state would, so the tests can inspect and reset them directly.
 */
#include <gtest/gtest.h>

#include "sendpath/SendBlockWriter.h"

#include <cmath>
#include <limits>
#include <vector>

TEST (SendBlockWriter, ConversionTo16Bits)
{
    struct Case
    {
        float x;
        int16_t expected;
    };
    // Samples scale by 32768, truncate toward zero and clamp to the 16-bit range. Infinite and NaN
    // inputs give 0, while a finite input whose product overflows clamps like any other loud one.
    // For example, -0.99999 scales to -32767.67, which truncates to -32767, not -32768.
    const Case cases[] = {
        { 1.0f, 32767 },
        { -1.0f, -32768 },
        { 1.5f, 32767 },
        { -1.5f, -32768 },
        { 0.5f, 16384 },
        { 0.99999f, 32767 },
        { -0.99999f, -32767 },
        { 0.00003f, 0 },  // 0.98304 truncates toward zero
        { -0.00003f, 0 },
        { 1.5f / 32768.0f, 1 },
        { -1.5f / 32768.0f, -1 },
        { 0.0f, 0 },
        { -0.0f, 0 },
        { 1.0e30f, 32767 },   // the product overflows to infinity and still clamps
        { -1.0e30f, -32768 },
        { std::numeric_limits<float>::max(), 32767 },
        { std::numeric_limits<float>::infinity(), 0 },
        { -std::numeric_limits<float>::infinity(), 0 },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
        { -std::numeric_limits<float>::quiet_NaN(), 0 },
        { std::numeric_limits<float>::signaling_NaN(), 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (sendBlockWriter::toPcm16 (c.x), c.expected) << "x = " << c.x;
}

namespace
{
struct Pushed
{
    std::vector<int16_t> pcm;
    uint32_t captureTimeMs;
};

struct Collector
{
    void append (float x, uint32_t stamp)
    {
        sendBlockWriter::append (frame, pos, x, stamp, [this] (const int16_t* pcm, uint32_t t) {
            // Copies the block at once, because the writer goes on to reuse frame for the next
            // block, as frame[0] shows in the first block test.
            pushed.push_back ({ std::vector<int16_t> (pcm, pcm + TxBlock::samples), t });
        });
    }

    int16_t frame[TxBlock::samples] {};
    uint64_t pos = 0;
    std::vector<Pushed> pushed;
};
} // namespace

TEST (SendBlockWriter, The672ndSampleHandsOverTheBlockWithTheLatestStamp)
{
    Collector c;

    // A block begun in one host block and completed in the next carries the later stamp.
    for (int i = 0; i < 600; ++i)
        c.append (0.5f, 10);
    EXPECT_TRUE (c.pushed.empty());

    for (int i = 0; i < 71; ++i)
        c.append (0.25f, 20);
    EXPECT_TRUE (c.pushed.empty());
    EXPECT_EQ (c.pos, 671u);

    // The first 600 samples and the next 71 leave pos at 671. This sample fills index 671, the
    // last slot, so the block goes out and pos returns to 0. The values 0.5, 0.25 and -1 become
    // 16384, 8192 and -32768.
    c.append (-1.0f, 20);
    ASSERT_EQ (c.pushed.size(), 1u);
    EXPECT_EQ (c.pos, 0u);
    EXPECT_EQ (c.pushed[0].captureTimeMs, 20u);
    EXPECT_EQ (c.pushed[0].pcm[0], 16384);
    EXPECT_EQ (c.pushed[0].pcm[599], 16384);
    EXPECT_EQ (c.pushed[0].pcm[600], 8192);
    EXPECT_EQ (c.pushed[0].pcm[671], -32768);

    // The next sample starts a new block at index 0.
    c.append (0.75f, 30);
    EXPECT_EQ (c.pos, 1u);
    EXPECT_EQ (c.frame[0], 24576);
}

TEST (SendBlockWriter, AResetMidBlockKeepsNoOldSamples)
{
    Collector c;
    for (int i = 0; i < 100; ++i)
        c.append (0.5f, 1);

    c.pos = 0; // what the idle path and the other resets do

    // A full block of new samples overwrites all 672 slots, so none of the 100 earlier samples can
    // reach the pushed block.
    for (int i = 0; i < TxBlock::samples; ++i)
        c.append (0.25f, 2);

    ASSERT_EQ (c.pushed.size(), 1u);
    EXPECT_EQ (c.pushed[0].pcm, std::vector<int16_t> (TxBlock::samples, 8192));
}
