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

bool PlaybackRing::takeStereoFrame (int16_t (&frame)[2]) noexcept
{
    const auto read = ringRead.load (std::memory_order_relaxed); // our own index
    // Acquire: the samples below ringWrite were stored before it was published.
    if (read == ringWrite.load (std::memory_order_acquire))
        return false;

    // The fill is always even, so a ring that is not empty holds the whole frame.
    frame[0] = ring[read & mask];
    frame[1] = ring[(read + 1) & mask];

    // Release: both samples are read, so the network thread may overwrite their slots.
    ringRead.store (read + 2, std::memory_order_release);
    return true;
}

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
