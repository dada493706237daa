#include "returnpath/PlaybackRing.h"
#include "engine/Transport.h"

#include <algorithm>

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

void Transport::updateDriftControl() noexcept
{
    playbackRing.followRestartRequest (resyncRequest, resyncSeen);
    playbackRing.trimAndSteer();
}
