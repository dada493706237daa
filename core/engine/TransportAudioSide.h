#pragma once

#include <cstdint>

class PlaybackRing;
class Transport;

// The audio thread's part (and that of the processor's preparation, which the host runs while
// no block does): the decision it writes, the state it reads, the send queue's producer end, the
// drift control and the playback ring's reader.
class TransportAudioSide
{
public:
    // active: a plain flag that the network thread samples once per loop turn; no data comes
    // with it, so the store is relaxed. The last writer wins (the message thread writes it too).
    void setActive (bool allow) noexcept;

    // state is a gate that carries no data (the ring's and the queue's own indices order the
    // samples), so a relaxed load is enough.
    bool isConnected() const noexcept;

    // Sending build: queues one 672-sample block or counts it as dropped.
    void pushTxFrame (const int16_t* pcm, uint32_t captureTimeMs) noexcept;

    // Receiving build: once per block, before any frame is read.
    void updateDriftControl() noexcept;

    // The playback ring, for its audio-side operations (reading, flush, the step's base).
    PlaybackRing& playbackRing() noexcept;

private:
    friend class Transport;
    explicit TransportAudioSide (Transport& t) noexcept : transport (t) {}
    Transport& transport;
};
