#pragma once

#include <cstddef>
#include <cstdint>

// The datagrams exchanged with a Farrow device: a 28-byte little-endian header followed by a
// payload whose length the header gives. Fields are written and read byte by byte; a header
// is never copied between the wire and memory as a structure.
namespace wire
{
constexpr uint32_t magic = 0x31534F53; // "SOS1" on the wire
constexpr uint8_t version = 7;
constexpr uint32_t sampleRate = 48000;

constexpr int controlPort = 45678; // Discover, Announce, Claim, ClaimReply
constexpr int audioPort = 45679;   // PcmAudio to the device, OpusAudio from it

constexpr int headerSize = 28;
constexpr int maxDatagramSize = 1372;           // a PcmAudio packet
constexpr int receiveBufferSize = maxDatagramSize + 1;

constexpr int pcmSamplesPerPacket = 672;
constexpr int pcmPayloadSize = pcmSamplesPerPacket * 2;
constexpr int pcmPacketSize = headerSize + pcmPayloadSize;
constexpr int maxAnnounceName = 64;
constexpr int maxOpusPayload = 512;

constexpr uint16_t directionSend = 1;
constexpr uint16_t directionReturn = 2;
constexpr uint16_t claimReplyBusy = 0x8000;
} // namespace wire

enum class PacketType : uint8_t
{
    Discover = 1,
    Announce = 2,
    Claim = 3,
    ClaimReply = 4,
    PcmAudio = 5,
    OpusAudio = 6
};

// A decoded header in host byte order; the payload stays in the receive buffer at offset 28.
struct PacketHeader
{
    uint32_t magic = 0;
    uint8_t version = 0;
    uint8_t type = 0;
    uint16_t flags = 0;
    uint32_t session = 0;
    uint32_t sequence = 0;
    uint32_t timestampMs = 0;
    uint32_t sampleRate = 0;
    uint16_t payloadLength = 0;
    uint16_t reserved = 0;
};

// Writes the 28 header bytes into dest (at least 28 bytes); magic, version, sample rate and
// the reserved field are filled in here.
void writePacketHeader (uint8_t* dest, PacketType type, uint16_t flags, uint32_t session,
                        uint32_t sequence, uint32_t timestampMs, uint16_t payloadLength) noexcept;

// Validates a received datagram of byteCount bytes (the read's result: 0 or less means nothing
// usable). Reads no byte at or beyond byteCount. On success fills header and returns true.
bool parsePacket (const uint8_t* buffer, int byteCount, PacketHeader& header) noexcept;

// Little-endian field access at a fixed offset, shared by the packet builders and readers.
namespace wire
{
inline void putU16 (uint8_t* p, uint16_t v) noexcept
{
    p[0] = static_cast<uint8_t> (v);
    p[1] = static_cast<uint8_t> (v >> 8);
}

inline void putU32 (uint8_t* p, uint32_t v) noexcept
{
    p[0] = static_cast<uint8_t> (v);
    p[1] = static_cast<uint8_t> (v >> 8);
    p[2] = static_cast<uint8_t> (v >> 16);
    p[3] = static_cast<uint8_t> (v >> 24);
}

inline uint16_t getU16 (const uint8_t* p) noexcept
{
    return static_cast<uint16_t> (p[0] | (p[1] << 8));
}

inline uint32_t getU32 (const uint8_t* p) noexcept
{
    return static_cast<uint32_t> (p[0]) | (static_cast<uint32_t> (p[1]) << 8)
         | (static_cast<uint32_t> (p[2]) << 16) | (static_cast<uint32_t> (p[3]) << 24);
}
} // namespace wire
