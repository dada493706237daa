#pragma once

#include <juce_core/juce_core.h>

#include "engine/TransportState.h"
#include "sendpath/TxQueue.h"

#include <atomic>
#include <cstdint>

class TransportNetworkSide;
struct ConnectionCycle;

// Where the drain sends its packets: the main socket in the plug-in, a recording fake in tests.
class SendPacketWriter
{
public:
    virtual ~SendPacketWriter() = default;

    // Zero-time writability test: 1 writable now, 0 not yet, negative on a socket error.
    virtual int waitWritable() = 0;

    // Sends length bytes to host:port; returns the number of bytes sent, or negative on failure.
    virtual int write (const juce::String& host, int port, const void* data, int length) = 0;
};

// The transport members the drain works on. The sequence number belongs to the network thread
// alone; the counters are shared with the audio and message threads.
struct SendDrainTarget
{
    TxQueue& queue;
    uint32_t& sendSequence;
    uint32_t sessionId;
    const std::atomic<TransportState>& state;
    std::atomic<uint32_t>& txPackets;
    std::atomic<uint32_t>& droppedBlocks;
    std::atomic<uint32_t>& ioErrors;
};

// The most blocks one loop turn takes from the queue; the rest wait for the next turn.
constexpr int maxBlocksPerDrain = 16;

// Oldest block that is still worth sending, in milliseconds; older ones are dropped.
constexpr uint32_t maxSendBlockAgeMs = 300;

// A block's age at the drain's clock reading nowMs: the unsigned difference, and 0 for a block
// stamped after that reading.
uint32_t sendBlockAge (uint32_t nowMs, uint32_t captureTimeMs) noexcept;

// Builds the PcmAudio packet for one block into dest (at least 1,372 bytes): the header, then
// the samples low byte first.
void buildPcmAudioPacket (uint8_t* dest, uint32_t session, uint32_t sequence, const TxBlock& block) noexcept;

// One drain step with the clock reading nowMs: takes up to 16 blocks, drops those that are stale
// or that find the transport inactive or not connected, and writes each other one as a PcmAudio
// packet to deviceAddress's audio port. Never waits.
void drainSendQueue (SendDrainTarget target, bool activeSnapshot, uint32_t nowMs,
                     const juce::String& deviceAddress, uint8_t* packetBuffer,
                     SendPacketWriter& writer);

// Send direction, network thread, once per loop turn: the drain step on the transport's queue
// through the main socket, with its own clock reading.
void drainSendQueue (TransportNetworkSide& transport, ConnectionCycle& cycle, juce::DatagramSocket& mainSocket);
