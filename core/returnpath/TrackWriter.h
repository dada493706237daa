#pragma once

#include "returnpath/PlaybackRing.h"

// Writes the return audio into the track: per output frame, one stereo frame from the playback
// ring, the network gain, a clamp, and the fixed mapping onto however many channels the track has. The track's
// own input is never read: every sample of every channel is overwritten.
namespace trackWriter
{
struct Shaped
{
    float left;
    float right;
    float mono;
};

// Each side is clamped after the gain and before the mix, so +12 dB on a loud stream cannot
// push any channel, the mono one included, outside [-1, 1].
inline Shaped shape (float gain, float left, float right) noexcept
{
    const auto clampUnit = [] (float x) noexcept { return x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x); };
    const float l = clampUnit (gain * left);
    const float r = clampUnit (gain * right);
    return { l, r, (l + r) * 0.5f };
}

// Sample index of every channel: mono tracks get the mix; stereo tracks left and right; any
// channel beyond the second gets the mix.
inline void write (float* const* channels, int numChannels, int index, const Shaped& frame) noexcept
{
    if (numChannels == 1)
    {
        channels[0][index] = frame.mono;
        return;
    }

    if (numChannels >= 2)
    {
        channels[0][index] = frame.left;
        channels[1][index] = frame.right;
    }

    for (int c = 2; c < numChannels; ++c)
        channels[c][index] = frame.mono;
}

// Each side of a stereo track in place: the ring's frames went straight into the channels, and
// the left output depends on the left value alone (the right likewise).
template <typename GainSmoother>
void shapeStereoInPlace (GainSmoother& gain, float* left, float* right, int numSamples) noexcept
{
    const auto clampUnit = [] (float x) noexcept { return x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x); };

    // Without a ramp in progress every getNextValue gives the target and changes nothing.
    if (! gain.isSmoothing())
    {
        const float g = gain.getTargetValue();
        for (int j = 0; j < numSamples; ++j)
        {
            left[j] = clampUnit (g * left[j]);
            right[j] = clampUnit (g * right[j]);
        }
        return;
    }

    for (int j = 0; j < numSamples; ++j)
    {
        const float g = gain.getNextValue();
        left[j] = clampUnit (g * left[j]);
        right[j] = clampUnit (g * right[j]);
    }
}

// One block of the audio path: per sample, the next smoothed gain and the next ring frame, shaped
// and mapped onto the channels. The ring is read a run of frames at a time.
template <typename GainSmoother>
void render (PlaybackRing& ring, GainSmoother& gain, float* const* channels, int numChannels,
             int numSamples) noexcept
{
    if (numChannels == 2)
    {
        ring.readPlaybackFrames (channels[0], channels[1], numSamples);
        shapeStereoInPlace (gain, channels[0], channels[1], numSamples);
        return;
    }

    constexpr int run = 256;
    float left[run];
    float right[run];

    for (int start = 0; start < numSamples; start += run)
    {
        const int count = numSamples - start < run ? numSamples - start : run;
        ring.readPlaybackFrames (left, right, count);

        for (int k = 0; k < count; ++k)
            write (channels, numChannels, start + k, shape (gain.getNextValue(), left[k], right[k]));
    }
}
} // namespace trackWriter
