/*
 * Drives the fixture's playback ring through its reader one output frame at a time and checks each
 * output against values worked out from the appended samples. It covers waiting and priming at the
 * fill threshold, interpolation at three steps, the 96-frame fade-in, decay while idle, underrun
 * and restart, silence after a flush, and the int16 to float mapping. Tests with several cases
 * build a fresh ring per case, so no state carries between them.
 */
#include "RingFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
// Uneven, different patterns per channel, so that a swapped channel, a swapped interpolation
// direction or a skipped frame shows in the values.
int16_t leftPattern (uint32_t k) { return static_cast<int16_t> (static_cast<int> ((k * 37) % 2000) - 1000); }
int16_t rightPattern (uint32_t k) { return static_cast<int16_t> (static_cast<int> ((k * 53) % 3000) - 1500); }

struct PlaybackReader : RingFixture, testing::Test
{
    // Calls read count times and discards the outputs, to play past the fade-in before a value is
    // checked.
    void readMany (int count)
    {
        for (int i = 0; i < count; ++i)
            read();
    }
};

TEST_F (PlaybackReader, WaitsBelowThePrimingFillAndPrimesAtIt)
{
    appendFrames (primingFrames - 1, leftPattern, rightPattern); // 29,566 samples
    ring->lastOut[0] = 0.5f;
    ring->lastOut[1] = -0.5f;

    // One frame short of the priming fill, so the reader waits and decays the last output: 0.5
    // times 0.98 gives 0.49.
    const auto waiting = read();
    EXPECT_FLOAT_EQ (waiting.left, 0.49f);
    EXPECT_FLOAT_EQ (waiting.right, -0.49f);
    EXPECT_FALSE (ring->playing);
    EXPECT_EQ (ring->ringRead.load(), 0u) << "nothing may be taken while waiting";

    appendConstant (1, 0, 0); // 29,568 samples
    // The added frame reaches the priming fill, so this call takes frames 0 and 1 and plays frame
    // 0 at phase zero, scaled by the first fade step.
    const auto first = read();
    EXPECT_TRUE (ring->playing);
    EXPECT_EQ (first.left, leftPattern (0) * sampleScale * firstFadeGain);
    EXPECT_EQ (first.right, rightPattern (0) * sampleScale * firstFadeGain);
}

struct StepCase
{
    float step;
    std::function<float (uint32_t, int16_t (*) (uint32_t))> expected; // output i, unscaled
};

TEST_F (PlaybackReader, FollowsTheStepThroughTheRingFrames)
{
    const StepCase cases[] = {
        { 1.0f, [] (uint32_t i, auto f) { return static_cast<float> (f (i)); } },
        { 0.5f, [] (uint32_t i, auto f)
          {
              // With step 0.5 each ring frame lasts two outputs. Even outputs land exactly on
              // frame k, and odd ones land halfway to k + 1: output 5 is (f(2) + f(3)) / 2.
              const auto k = i / 2;
              return i % 2 == 0 ? static_cast<float> (f (k)) : (f (k) + f (k + 1)) * 0.5f;
          } },
        { 2.0f, [] (uint32_t i, auto f) { return static_cast<float> (f (2 * i)); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "step " << c.step);
        ring = std::make_unique<PlaybackRing>();
        appendFrames (primingFrames + 400, leftPattern, rightPattern);
        ring->step = c.step;

        // The fade-in is over after 96 frames; from there on outputs are the plain ring values.
        for (uint32_t i = 0; i < 200; ++i)
        {
            const auto out = read();
            // Output 95 is the 96th call and the first at full gain, so only outputs from there on
            // are compared against unfaded values.
            if (i < 95)
                continue;

            ASSERT_EQ (out.left, c.expected (i, leftPattern) * sampleScale) << "output " << i;
            ASSERT_EQ (out.right, c.expected (i, rightPattern) * sampleScale) << "output " << i;
        }

        // Priming takes two frames; afterwards the step says how many each call consumes.
        const auto consumed = 2u + static_cast<uint32_t> (200 * c.step);
        // ringRead counts samples, two per stereo frame: at step 2 that is (2 + 400) * 2 = 804.
        EXPECT_EQ (ring->ringRead.load(), consumed * 2);
        EXPECT_EQ (ring->underruns.load(), 0u);
    }
}

TEST_F (PlaybackReader, FadesInOverExactly96Frames)
{
    appendConstant (primingFrames + 200, 16384, -16384);

    for (int frame = 1; frame <= 150; ++frame)
    {
        const auto out = read();
        // 16384 scaled is 0.5, so while fading the left output must be exactly 0.5 times the
        // current gain.
        if (frame < 96)
        {
            ASSERT_LT (ring->fadeGain, 1.0f) << "frame " << frame;
            ASSERT_EQ (out.left, 0.5f * ring->fadeGain);
        }
        else
        {
            ASSERT_EQ (ring->fadeGain, 1.0f) << "frame " << frame;
            ASSERT_EQ (out.left, 0.5f);
            ASSERT_EQ (out.right, -0.5f);
        }
    }
}

TEST_F (PlaybackReader, DecaysTheLastOutputToExactZeroWhileWaiting)
{
    ring->lastOut[0] = 1.0f;
    ring->lastOut[1] = -1.0f;

    auto expected = 1.0f;
    for (int n = 1; n <= 800; ++n)
    {
        const auto out = read();
        // Each waiting call multiplies by 0.98 until the value falls under the reader's cut-off.
        // The 685th output is the first that snaps to exact zero instead of decaying further.
        if (n < 685)
        {
            expected *= 0.98f;
            ASSERT_FLOAT_EQ (out.left, expected) << "output " << n;
            ASSERT_NE (out.left, 0.0f) << "output " << n;
        }
        else
        {
            ASSERT_EQ (out.left, 0.0f) << "output " << n;
        }
        ASSERT_EQ (out.right, -out.left);
    }
    EXPECT_EQ (ring->ringRead.load(), 0u);
}

TEST_F (PlaybackReader, RunningDryCountsOneUnderrunAndDecaysFromTheLastValue)
{
    appendFrames (primingFrames, leftPattern, rightPattern);

    // Priming takes frames 0 and 1; call k plays frame k - 1 and takes frame k + 1, so the call
    // that finds the ring empty is the one that plays the second-to-last frame.
    const auto lastCall = primingFrames - 1;
    for (uint32_t call = 1; call < lastCall; ++call)
        read();
    EXPECT_EQ (ring->underruns.load(), 0u);

    // This call still plays the second-to-last frame at full gain, then fails to take the next
    // one, which stops playing and counts the underrun.
    const auto dry = read();
    EXPECT_EQ (dry.left, leftPattern (lastCall - 1) * sampleScale);
    EXPECT_EQ (dry.right, rightPattern (lastCall - 1) * sampleScale);
    EXPECT_EQ (ring->underruns.load(), 1u);
    EXPECT_FALSE (ring->playing);

    const auto after = read();
    // Waiting decays from the value just played, not from any later frame.
    EXPECT_EQ (after.left, dry.left * 0.98f);
    EXPECT_EQ (after.right, dry.right * 0.98f);
    EXPECT_EQ (ring->underruns.load(), 1u) << "waiting is no further underrun";

    // A new start primes afresh and fades in again.
    appendConstant (primingFrames, 8192, 8192);
    // 8192 scaled is 0.25, and fresh priming restarts the fade, so the first output carries only
    // the first fade step.
    const auto restarted = read();
    EXPECT_TRUE (ring->playing);
    EXPECT_EQ (restarted.left, 0.25f * firstFadeGain);
}

TEST_F (PlaybackReader, IsSilentAfterAFlushUntilThePrimingFillIsBack)
{
    appendConstant (primingFrames + 100, 20000, 20000);
    readMany (200);
    ASSERT_TRUE (ring->playing);

    // Flushing zeroes the last output, so the waiting calls below give exact zero rather than a
    // decay.
    ring->flush();
    appendConstant (primingFrames - 1, 20000, 20000);
    for (int i = 0; i < 50; ++i)
    {
        const auto out = read();
        ASSERT_EQ (out.left, 0.0f) << "output " << i;
        ASSERT_EQ (out.right, 0.0f) << "output " << i;
    }

    appendConstant (1, 20000, 20000);
    EXPECT_EQ (read().left, 20000 * sampleScale * firstFadeGain);
}

TEST_F (PlaybackReader, MapsFullScaleSamplesOntoTheFloatRange)
{
    const struct
    {
        int16_t sample;
        float expected;
    } cases[] = { { 32767, 0.999969482421875f }, { -32768, -1.0f }, { 0, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sample);
        ring = std::make_unique<PlaybackRing>();
        appendConstant (primingFrames + 100, c.sample, c.sample);
        // 95 calls play through the fade, so the 96th output carries the plain scaled sample:
        // 32767 / 32768, and -32768 / 32768 = -1.
        readMany (95);
        const auto out = read();
        EXPECT_EQ (out.left, c.expected);
        EXPECT_EQ (out.right, c.expected);
    }
}
} // namespace
