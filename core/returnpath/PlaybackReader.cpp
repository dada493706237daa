#include "returnpath/PlaybackRing.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float sampleScale = 1.0f / 32768.0f;
constexpr float decayPerFrame = 0.98f;
constexpr float decayFloor = 1e-6f;
constexpr float fadeInIncrement = 1.0f / 96.0f; // 96 increments sum to exactly 1 in float
} // namespace

void PlaybackRing::readPlaybackFrame (float (&frame)[2]) noexcept
{
    if (! playing)
    {
        const auto fill = ringWrite.load (std::memory_order_acquire)
                        - ringRead.load (std::memory_order_relaxed);

        if (fill < targetFill)
        {
            // While waiting the last output dies away instead of stopping with a click.
            for (auto& v : lastOut)
                v = std::abs (v) < decayFloor ? 0.0f : v * decayPerFrame;

            frame[0] = lastOut[0];
            frame[1] = lastOut[1];
            return;
        }

        takeStereoFrame (prevFrame);
        takeStereoFrame (nextFrame);
        phase = 0.0f;
        playing = true;
        fadeGain = 0.0f;
    }

    float out[2];
    for (int c = 0; c < 2; ++c)
    {
        const auto p = static_cast<float> (prevFrame[c]);
        const auto n = static_cast<float> (nextFrame[c]);
        out[c] = ((n - p) * phase + p) * sampleScale;
    }

    fadeGain = std::min (fadeGain + fadeInIncrement, 1.0f);
    out[0] *= fadeGain;
    out[1] *= fadeGain;

    // The output was formed before the advance, so the call on which the ring runs dry still
    // plays its interpolated value and the decay starts from there.
    phase += step;
    while (phase >= 1.0f)
    {
        phase -= 1.0f;
        prevFrame[0] = nextFrame[0];
        prevFrame[1] = nextFrame[1];

        if (! takeStereoFrame (nextFrame))
        {
            playing = false;
            underruns.fetch_add (1, std::memory_order_relaxed);
            break;
        }
    }

    lastOut[0] = out[0];
    lastOut[1] = out[1];
    frame[0] = out[0];
    frame[1] = out[1];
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
