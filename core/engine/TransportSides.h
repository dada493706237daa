#pragma once

// The three views of a Transport, one per thread. Included by Transport.h; see there.

#include "engine/DiscoveredDevice.h"
#include "engine/TrafficCounts.h"
#include "engine/TransportState.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <vector>

class PlaybackRing;
class Transport;
class TxQueue;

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

// The message thread's part: the device choice, the device list, the status line, a reading of
// the counters, and active (set by a restore or a parameter change outside the audio thread).
class TransportMessageSide
{
public:
    void setDevice (const juce::String& name);
    juce::String getDeviceName() const;
    std::vector<DiscoveredDevice> getDiscoveredDevices() const;
    juce::String getStatusText() const;

    // The seven counters, each loaded on its own (relaxed: they only feed the display).
    TrafficCounts readCounters() const noexcept;

    // As TransportAudioSide::setActive.
    void setActive (bool allow) noexcept;

private:
    friend class Transport;
    explicit TransportMessageSide (Transport& t) noexcept : transport (t) {}
    Transport& transport;
};

// The network thread's part: everything the thread reads and writes, by the members' own names,
// except what belongs to the audio thread alone (resyncSeen). Only Transport::run makes one; the
// engine's steps take it instead of the Transport.
class TransportNetworkSide
{
public:
    const bool isSend;
    const uint32_t sessionId;
    uint32_t& sendSequence;
    const std::atomic<bool>& active;              // read once a turn
    std::atomic<TransportState>& state;           // written by exchange
    std::atomic<uint32_t>& interfaceCount;        // written by exchange
    const std::atomic<uint32_t>& selectionGeneration;
    std::atomic<uint32_t>& resyncRequest;         // incremented (release)
    std::atomic<uint32_t>& txPackets;
    std::atomic<uint32_t>& rxPackets;
    std::atomic<uint32_t>& lostPackets;
    std::atomic<uint32_t>& droppedBlocks;
    std::atomic<uint32_t>& ioErrors;
    TxQueue& sendQueue;                           // the consumer's end
    PlaybackRing& playbackRing;                   // the writer's end
    juce::CriticalSection& lock;
    const juce::String& selectedDevice;           // under lock
    juce::String& connectionDescription;          // under lock
    std::vector<DiscoveredDevice>& devices;       // under lock

    // Only this thread writes state; nothing is handed over through it, so the exchange is
    // relaxed.
    void setState (TransportState newState) noexcept { state.exchange (newState, std::memory_order_relaxed); }

    // The thread's own exit request and its interruptible pause.
    bool threadShouldExit() const;
    void wait (int milliseconds) const;

private:
    friend class Transport;
    friend struct TransportProbe;
    explicit TransportNetworkSide (Transport& t) noexcept;
    Transport& thread;
};
