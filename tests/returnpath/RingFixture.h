#pragma once

#include "returnpath/PlaybackRing.h"

#include <cstdint>
#include <memory>

// A heap-held ring (it is 128 KiB) and ways to put stereo frames into it as the network thread
// would, but in any count, so fills that are no multiple of a decoded frame can be set up.
struct RingFixture
{
    std::unique_ptr<PlaybackRing> ring = std::make_unique<PlaybackRing>();

    // Starts both indices at the given (even) free-running position, ring empty.
    void startAt (uint32_t index)
    {
        ring->ringRead.store (index);
        ring->ringWrite.store (index);
    }

    // Appends count stereo frames; frame k of this call is (left (k), right (k)).
    template <typename Left, typename Right>
    void appendFrames (uint32_t count, Left left, Right right)
    {
        auto write = ring->ringWrite.load();
        for (uint32_t k = 0; k < count; ++k)
        {
            ring->ring[write++ & PlaybackRing::mask] = static_cast<int16_t> (left (k));
            ring->ring[write++ & PlaybackRing::mask] = static_cast<int16_t> (right (k));
        }
        ring->ringWrite.store (write);
    }

    void appendConstant (uint32_t count, int16_t left, int16_t right)
    {
        appendFrames (count, [=] (uint32_t) { return left; }, [=] (uint32_t) { return right; });
    }

    uint32_t fill() const { return ring->ringWrite.load() - ring->ringRead.load(); }

    struct Frame
    {
        float left, right;
    };

    Frame read()
    {
        float f[2] { -99.0f, -99.0f };
        ring->readPlaybackFrame (f);
        return { f[0], f[1] };
    }
};

constexpr uint32_t primingFrames = PlaybackRing::targetFill / 2; // 14,784 stereo frames
constexpr float sampleScale = 1.0f / 32768.0f;
constexpr float firstFadeGain = 1.0f / 96.0f; // the gain of the first frame after priming
