#pragma once

#include <juce_core/juce_core.h>

#include "engine/DiscoveredDevice.h"
#include "engine/TransportState.h"
#include "returnpath/PlaybackRing.h"
#include "sendpath/TxQueue.h"

#include <atomic>
#include <cstdint>
#include <vector>

class TransportAudioSide;
class TransportMessageSide;
class TransportNetworkSide;

// The network engine of one plug-in instance: a thread that discovers devices, connects to the
// chosen (or first) one, claims its direction once a second and moves audio in that direction,
// together with everything that thread shares with the audio and message threads.
//
// Three threads meet here, and each reaches the transport only through a view of its own
// (TransportAudioSide.h, TransportMessageSide.h, TransportNetworkSide.h): the audio thread pushes send blocks, runs the drift control, reads the
// playback ring and writes active; the message thread sets the device choice and reads the
// device list, the status and the counters; the network thread, through its own view, everything
// else. The members below keep their order and their access rules: the counters, state,
// interfaceCount, selectionGeneration and resyncRequest are atomics changed only by increments,
// adds or exchanges; active is only stored and loaded; lock guards selectedDevice,
// connectionDescription and devices and is never taken on the audio thread.
class Transport : public juce::Thread
{
public:
    explicit Transport (bool isSend);
    ~Transport() override;

    // The views; each is for the thread it names.
    TransportAudioSide audioSide() noexcept;
    // The message side is reachable from a const transport too: what it changes (the device
    // choice, active) is the message thread's own input to the network thread.
    TransportMessageSide messageSide() const noexcept;

    // "Farrow-" and six upper-case hex digits, or empty when the name holds no device id.
    static juce::String normaliseDeviceName (const juce::String& name);

    // The device choice that setDevice makes of a name as the user or a saved project gave it:
    // trimmed, cut to 64 characters, then normalised. Empty means automatic.
    static juce::String deviceChoiceFor (const juce::String& name);

    // The session id for a draw of the process-wide generator: never 0.
    static uint32_t sessionIdFromDraw (int draw) noexcept;

private:
    friend class TransportAudioSide;
    friend class TransportMessageSide;
    friend class TransportNetworkSide;
    friend struct TransportProbe; // tests: a test in the network thread's place

    void run() override;

    // Message thread.
    void setDevice (const juce::String& name);
    juce::String getDeviceName() const;
    std::vector<DiscoveredDevice> getDiscoveredDevices() const;
    juce::String getStatusText() const;

    // Audio thread, receiving build: once per block, before any frame is read.
    void updateDriftControl() noexcept;

    // Audio thread, sending build: queues one 672-sample block or counts it as dropped.
    void pushTxFrame (const int16_t* pcm, uint32_t captureTimeMs) noexcept;

    std::atomic<uint32_t> txPackets { 0 };
    std::atomic<uint32_t> rxPackets { 0 };
    std::atomic<uint32_t> lostPackets { 0 };
    std::atomic<uint32_t> droppedBlocks { 0 };
    std::atomic<uint32_t> ioErrors { 0 };

public:
    // Written before the thread starts, only read afterwards: any thread may read them.
    const bool isSend;
    const uint32_t sessionId;

private:
    uint32_t sendSequence = 0;           // network thread only
    std::atomic<bool> active { false };
    std::atomic<TransportState> state { TransportState::Searching };
    std::atomic<uint32_t> interfaceCount { 0 };
    std::atomic<uint32_t> selectionGeneration { 0 };
    std::atomic<uint32_t> resyncRequest { 0 };
    uint32_t resyncSeen = 0;             // audio thread only
    TxQueue sendQueue;
    PlaybackRing playbackRing;
    juce::CriticalSection lock;
    juce::String selectedDevice;         // under lock
    juce::String connectionDescription;  // under lock
    std::vector<DiscoveredDevice> devices; // under lock

    JUCE_DECLARE_NON_COPYABLE (Transport)
};

#include "engine/TransportAudioSide.h"
#include "engine/TransportMessageSide.h"
#include "engine/TransportNetworkSide.h"
