#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

class Transport;
struct ConnectionCycle;
struct PacketHeader;

// Return direction, network thread: takes one OpusAudio packet that parsePacket accepted on the
// main socket, checks that it belongs to the connected device, follows its sequence number,
// conceals lost packets and decodes it into the transport's playback ring.
void receiveOpusAudio (Transport& transport, ConnectionCycle& cycle, const PacketHeader& header,
                       const uint8_t* payload, const juce::String& senderAddress, int senderPort);
