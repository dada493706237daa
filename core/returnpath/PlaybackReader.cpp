#include "returnpath/PlaybackRing.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float sampleScale = 1.0f / 32768.0f;
constexpr float decayPerFrame = 0.98f;
constexpr float decayFloor = 1e-6f;
constexpr float fadeInIncrement = 1.0f / 96.0f; // 96 increments sum to exactly 1 in float

// The largest step of the reader's unchecked run: its bound on the frames taken stays far below
// the ring's size.
constexpr float maxRunStep = 8.0f;
} // namespace

void PlaybackRing::readPlaybackFrame (float (&frame)[2]) noexcept
{
    readPlaybackFrames (&frame[0], &frame[1], 1);
}

void PlaybackRing::readPlaybackFrames (float* left, float* right, int numFrames) noexcept
{
    int j = 0;

    while (j < numFrames)
    {
        if (! playing && ! primeOrWait (left[j], right[j]))
        {
            ++j; // a waiting frame
            continue;
        }

        j = playFrames (left, right, j, numFrames);
    }
}

bool PlaybackRing::primeOrWait (float& left, float& right) noexcept
{
    const auto fill = ringWrite.load (std::memory_order_acquire)
                    - ringRead.load (std::memory_order_relaxed);

    if (fill < targetFill)
    {
        // While waiting the last output dies away instead of stopping with a click.
        for (auto& v : lastOut)
            v = std::abs (v) < decayFloor ? 0.0f : v * decayPerFrame;

        left = lastOut[0];
        right = lastOut[1];
        return false;
    }

    takeStereoFrame (prevFrame);
    takeStereoFrame (nextFrame);
    phase = 0.0f;
    playing = true;
    fadeGain = 0.0f;
    return true;
}

int PlaybackRing::playFrames (float* left, float* right, int j, int numFrames) noexcept
{
    // The reader's fields live in locals for the run of frames (the output arrays could alias
    // them otherwise) and go back once it ends. The arithmetic, and its order, is that of one
    // frame at a time: the same values come out.
    float p[2] = { static_cast<float> (prevFrame[0]), static_cast<float> (prevFrame[1]) };
    float n[2] = { static_cast<float> (nextFrame[0]), static_cast<float> (nextFrame[1]) };
    float ph = phase;
    float gain = fadeGain;
    const float st = step;
    float out[2] {};

    // ringWrite is loaded again only when the ring looks empty by the last load: the writer only
    // ever adds, so a ring that held a frame then still holds it, and every test that could fail
    // sees a fresh index, as a test of its own would.
    auto read = ringRead.load (std::memory_order_relaxed); // our own index
    auto written = ringWrite.load (std::memory_order_acquire);

    // One frame: interpolate, fade when the fade is not finished, advance. False when the advance
    // found the ring dry.
    const auto frame = [&] (bool fading) noexcept
    {
        out[0] = ((n[0] - p[0]) * ph + p[0]) * sampleScale;
        out[1] = ((n[1] - p[1]) * ph + p[1]) * sampleScale;

        if (fading)
        {
            gain = std::min (gain + fadeInIncrement, 1.0f);
            out[0] *= gain;
            out[1] *= gain;
        }

        left[j] = out[0];
        right[j] = out[1];
        ++j;

        // The output was formed before the advance, so the frame on which the ring runs dry
        // still plays its interpolated value and the decay starts from there.
        ph += st;
        while (ph >= 1.0f)
        {
            ph -= 1.0f;
            p[0] = n[0];
            p[1] = n[1];

            if (read == written)
                written = ringWrite.load (std::memory_order_acquire);

            if (read == written)
                return false;

            // The fill is always even, so a ring that is not empty holds the whole frame.
            n[0] = static_cast<float> (ring[read & mask]);
            n[1] = static_cast<float> (ring[(read + 1) & mask]);
            read += 2;
            // Release: both samples are read, so the network thread may overwrite their slots.
            ringRead.store (read, std::memory_order_release);
        }
        return true;
    };

    // Anything but a finished fade (a gain of exactly 1) takes the fade step; once finished, a
    // gain of 1 would change nothing, so the frames after it skip it.
    const auto fadeFinished = [&gain] { return ! (gain < 1.0f || gain > 1.0f || std::isnan (gain)); };

    bool dry = false;
    while (j < numFrames && ! fadeFinished() && ! dry)
        dry = ! frame (true);

    // With the fade finished, a run of frames that the ring covers for certain skips the test for
    // a dry ring: with a phase below 1, an output frame moves on at most floor (step) + 1 ring
    // frames. The arithmetic, and its order, is that of the loop above; what the ring may not
    // cover is left to that loop, which finds where it runs dry.
    if (j < numFrames && ! dry && st >= 0.0f && st < maxRunStep)
    {
        const auto count = static_cast<uint64_t> (numFrames - j);
        const auto needed = count * (static_cast<uint64_t> (st) + 1) * 2;
        if (written - read < needed)
            written = ringWrite.load (std::memory_order_acquire);

        if (static_cast<uint64_t> (written - read) >= needed)
        {
            for (; j < numFrames; ++j)
            {
                out[0] = ((n[0] - p[0]) * ph + p[0]) * sampleScale;
                out[1] = ((n[1] - p[1]) * ph + p[1]) * sampleScale;
                left[j] = out[0];
                right[j] = out[1];

                ph += st;
                while (ph >= 1.0f)
                {
                    ph -= 1.0f;
                    p[0] = n[0];
                    p[1] = n[1];
                    n[0] = static_cast<float> (ring[read & mask]);
                    n[1] = static_cast<float> (ring[(read + 1) & mask]);
                    read += 2;
                    // Release: both samples are read, so the network thread may overwrite their slots.
                    ringRead.store (read, std::memory_order_release);
                }
            }
        }
    }

    while (j < numFrames && ! dry)
        dry = ! frame (false);

    if (dry)
    {
        playing = false;
        underruns.fetch_add (1, std::memory_order_relaxed);
    }

    // p and n hold the frames' samples exactly (every int16 is a float).
    prevFrame[0] = static_cast<int16_t> (p[0]);
    prevFrame[1] = static_cast<int16_t> (p[1]);
    nextFrame[0] = static_cast<int16_t> (n[0]);
    nextFrame[1] = static_cast<int16_t> (n[1]);
    phase = ph;
    fadeGain = gain;
    lastOut[0] = out[0];
    lastOut[1] = out[1];
    return j;
}

bool PlaybackRing::followRestartRequest (const std::atomic<uint32_t>& request, uint32_t& seen) noexcept
{
    // Acquire pairs with the network thread's release increment, so the flush below discards at
    // least every frame that was stored before the request.
    const auto requested = request.load (std::memory_order_acquire);
    if (requested == seen)
        return false;

    flush();
    seen = requested;
    return true;
}

void PlaybackRing::trimAndSteer() noexcept
{
    auto read = ringRead.load (std::memory_order_relaxed); // our own index
    const auto fill = ringWrite.load (std::memory_order_acquire) - read;

    if (fill > trimThreshold)
    {
        // Frames may have arrived since the fill was taken; they stay on top of the target.
        const auto available = ringWrite.load (std::memory_order_acquire) - read;
        read += std::min (available, fill - targetFill);
        ringRead.store (read, std::memory_order_release);
        playing = false;
        trims.fetch_add (1, std::memory_order_relaxed);
    }

    // The servo runs in single precision with these exact constants so that the step follows the
    // same path on every build; the error saturates 1,000 samples away from the target.
    constexpr float target = static_cast<float> (targetFill);
    constexpr float gainPerSample = 2e-6f;
    constexpr float limit = 0.002f;
    constexpr float smoothing = 0.02f;

    const auto fillNow = static_cast<float> (ringWrite.load (std::memory_order_acquire) - read);
    auto err = (fillNow - target) * gainPerSample;
    err = std::min (err, limit);
    err = std::max (err, -limit);
    step = step + ((1.0f + err) * baseStep - step) * smoothing;
}

void PlaybackRing::setBaseStep (float newBaseStep) noexcept
{
    baseStep = newBaseStep;
    step = newBaseStep;
}
