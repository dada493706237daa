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

// One block of the audio path: per sample, the next smoothed gain, then the next ring frame.
template <typename GainSmoother>
void render (PlaybackRing& ring, GainSmoother& gain, float* const* channels, int numChannels,
             int numSamples) noexcept
{
    float frame[2] {};

    for (int j = 0; j < numSamples; ++j)
    {
        const float g = gain.getNextValue();
        ring.readPlaybackFrame (frame);
        write (channels, numChannels, j, shape (g, frame[0], frame[1]));
    }
}
} // namespace trackWriter
