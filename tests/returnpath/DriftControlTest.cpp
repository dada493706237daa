/*
 * Tests the playback ring's drift control and restart handling directly, by placing its read and
 * write indices instead of playing audio. Each test sets up a ring state, calls trimAndSteer,
 * flush or followRestartRequest, and then checks which parts of the reader's state change and
 * which stay as they were.
 */
#include "RingFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct DriftControl : RingFixture, testing::Test
{
    // Puts the ring at the given fill (samples) without writing any audio.
    void setFill (uint32_t fill)
    {
        // Both indices start at 1000, so the fill is write minus read, and any trim shows as read
        // having moved past 1000.
        ring->ringRead.store (1000);
        ring->ringWrite.store (1000 + fill);
    }
};

TEST_F (DriftControl, TrimsOnlyAboveTheThresholdAndOnlyTheExcess)
{
    const struct
    {
        uint32_t fill;
        bool trims;
    } cases[] = { { 64192, false }, { 64194, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fill);
        // Each case gets a fresh ring, so no trim count, step or index from the case before
        // carries over.
        ring = std::make_unique<PlaybackRing>();
        setFill (c.fill);
        ring->playing = true;
        ring->phase = 0.25f;
        ring->lastOut[0] = 0.5f;
        ring->fadeGain = 0.75f;

        ring->trimAndSteer();

        // A trim drops the excess above target: 64,194 minus 29,568 is 34,626 samples.
        EXPECT_EQ (ring->ringRead.load() - 1000, c.trims ? 34626u : 0u);
        EXPECT_EQ (fill(), c.trims ? PlaybackRing::targetFill : c.fill);
        EXPECT_EQ (ring->trims.load(), c.trims ? 1u : 0u);
        // The trim stops playback, so the reader has to prime again.
        EXPECT_EQ (ring->playing, ! c.trims);

        // The reader primes again by itself; a trim leaves the rest of its state alone.
        EXPECT_EQ (ring->phase, 0.25f);
        EXPECT_EQ (ring->lastOut[0], 0.5f);
        EXPECT_EQ (ring->fadeGain, 0.75f);
    }
}

TEST_F (DriftControl, SteersAfterTrimmingFromTheFillThatIsLeft)
{
    // This fill is above the threshold, so the trim brings it to the target before the step is
    // computed.
    setFill (65536);
    ring->trimAndSteer();
    EXPECT_EQ (fill(), PlaybackRing::targetFill);
    EXPECT_EQ (ring->step, 1.0f) << "a trimmed ring is on target, so the step holds";
}

TEST_F (DriftControl, FlushEmptiesTheRingAndResetsTheReaderOnly)
{
    setFill (10000);
    ring->baseStep = 0.75f;
    ring->step = 0.8f;
    ring->playing = true;
    ring->phase = 0.5f;
    ring->lastOut[0] = 0.3f;
    ring->lastOut[1] = -0.3f;
    ring->fadeGain = 1.0f;
    ring->prevFrame[0] = 11;
    ring->nextFrame[1] = 22;
    ring->underruns.store (3);
    ring->trims.store (4);

    ring->flush();

    EXPECT_EQ (fill(), 0u);
    EXPECT_FALSE (ring->playing);
    EXPECT_EQ (ring->phase, 0.0f);
    EXPECT_EQ (ring->step, 0.75f);
    EXPECT_EQ (ring->lastOut[0], 0.0f);
    EXPECT_EQ (ring->lastOut[1], 0.0f);
    EXPECT_EQ (ring->fadeGain, 0.0f);
    EXPECT_EQ (ring->prevFrame[0], 11);
    EXPECT_EQ (ring->nextFrame[1], 22);
    EXPECT_EQ (ring->underruns.load(), 3u);
    EXPECT_EQ (ring->trims.load(), 4u);

    // Far below the target the step closes 2 % of its distance to 0.998 x baseStep per block.
    const auto floor = 0.998f * 0.75f;
    // After 400 blocks, 0.98^400 is about 3e-4, so the step has all but reached its floor.
    for (int block = 1; block <= 400; ++block)
    {
        ring->trimAndSteer();
        const auto expected = floor + (0.75f - floor) * std::pow (0.98f, static_cast<float> (block));
        ASSERT_NEAR (ring->step, expected, 1e-6f) << "block " << block;
    }
}

TEST_F (DriftControl, FlushesOnceForAnyNumberOfNewRestartRequests)
{
    std::atomic<uint32_t> request { 0 };
    uint32_t seen = 0;

    setFill (4000);
    EXPECT_FALSE (ring->followRestartRequest (request, seen));
    EXPECT_EQ (fill(), 4000u);

    // Both requests land before the check, so they cause one flush, and seen catches up to 2.
    request.fetch_add (1);
    request.fetch_add (1);
    EXPECT_TRUE (ring->followRestartRequest (request, seen));
    EXPECT_EQ (fill(), 0u);
    EXPECT_EQ (seen, 2u);

    appendConstant (100, 1, 1);
    EXPECT_FALSE (ring->followRestartRequest (request, seen));
    EXPECT_EQ (fill(), 200u);

    // The request counter only grows and wraps; any difference is a request.
    request.store (0);
    // Here request has wrapped around to 0 while seen still holds the largest value, so the two
    // differ and the ring flushes.
    seen = 0xFFFFFFFFu;
    EXPECT_TRUE (ring->followRestartRequest (request, seen));
    EXPECT_EQ (fill(), 0u);
    EXPECT_EQ (seen, 0u);
}
} // namespace
