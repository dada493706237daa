#pragma once

#include "engine/DiscoveredDevice.h"
#include "engine/TransportState.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <vector>

class PlaybackRing;
class Transport;
class TxQueue;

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
