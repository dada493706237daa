#pragma once

#include <juce_core/juce_core.h>

#include "engine/TransportState.h"

#include <atomic>
#include <cstdint>

class TransportNetworkSide;
struct ConnectionCycle;
struct PacketHeader;
class PlaybackRing;

// What the reception of one OpusAudio packet touches outside the connection cycle: the ring it
// fills, the counters it moves, the restart request it raises, and the two facts its acceptance
// test asks of the transport. Lets the reception run without a Transport and its thread.
struct ReturnReception
{
    PlaybackRing& ring;
    std::atomic<uint32_t>& rxPackets;
    std::atomic<uint32_t>& lostPackets;
    std::atomic<uint32_t>& droppedBlocks;
    std::atomic<uint32_t>& resyncRequest;
    bool isSend;
    TransportState state; // read when the packet is handled
};

// Return direction, network thread: takes one OpusAudio packet that parsePacket accepted on the
// main socket, checks that it belongs to the connected device, follows its sequence number,
// conceals lost packets and decodes it into the transport's playback ring.
void receiveOpusAudio (TransportNetworkSide& transport, ConnectionCycle& cycle, const PacketHeader& header,
                       const uint8_t* payload, const juce::String& senderAddress, int senderPort);

// The same for the given ring and counters; payload holds header.payloadLength bytes.
void receiveOpusAudio (const ReturnReception& target, ConnectionCycle& cycle, const PacketHeader& header,
                       const uint8_t* payload, const juce::String& senderAddress, int senderPort);
