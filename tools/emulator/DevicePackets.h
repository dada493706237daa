#pragma once

#include <cstdint>
#include <string>

// The datagrams that the device sends. Each builder writes into buffer and returns the number
// of bytes to send.
namespace device
{
// Room for the largest datagram that any builder here makes (the oversized malformed one).
constexpr int packetBufferSize = 1400;

int buildAnnounce (uint8_t* buffer, uint32_t session, const std::string& name); // name: 1 to 64 bytes
int buildClaimReply (uint8_t* buffer, uint32_t session, uint16_t flags);
int buildOpusAudio (uint8_t* buffer, uint32_t session, uint32_t sequence, uint32_t timestampMs,
                    const uint8_t* payload, int payloadSize); // payloadSize: 1 to 512

// Datagrams that a receiver must reject: one kind of fault per variant, taken modulo
// malformedVariants. session is used where a fault needs an otherwise plausible header.
constexpr int malformedVariants = 14;
int buildMalformed (uint8_t* buffer, uint32_t variant, uint32_t session);
} // namespace device
