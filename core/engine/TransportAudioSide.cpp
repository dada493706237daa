/*
 * Forwards the audio thread's calls to the Transport it was made for: setActive and isConnected
 * use the shared atomics directly, and the rest hand over to Transport's private members or return
 * its playback ring.
 */
#include "engine/Transport.h"

void TransportAudioSide::setActive (bool allow) noexcept
{
    transport.active.store (allow, std::memory_order_relaxed);
}

bool TransportAudioSide::isConnected() const noexcept
{
    return transport.state.load (std::memory_order_relaxed) == TransportState::Connected;
}

void TransportAudioSide::pushTxFrame (const int16_t* pcm, uint32_t captureTimeMs) noexcept
{
    transport.pushTxFrame (pcm, captureTimeMs);
}

void TransportAudioSide::updateDriftControl() noexcept
{
    transport.updateDriftControl();
}

PlaybackRing& TransportAudioSide::playbackRing() noexcept
{
    return transport.playbackRing;
}
