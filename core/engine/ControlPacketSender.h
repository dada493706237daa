#pragma once

#include <juce_core/juce_core.h>

#include "wire/WireFormat.h"

#include <cstdint>

// Builds a header-only packet (Discover or Claim) in buffer, stamped with a fresh clock reading,
// and writes its 28 bytes to host:port if the socket is writable at once; it never waits. True
// only when all 28 bytes went out.
bool sendControlPacket (juce::DatagramSocket& socket, uint8_t* buffer, PacketType type, uint16_t flags,
                        uint32_t session, const juce::String& host, int port);
