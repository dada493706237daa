/*
 * Builds and checks the 28-byte datagram header. writePacketHeader lays the fields out
 * little-endian at fixed offsets, and parsePacket reads the same offsets back. It accepts a
 * datagram only if the constants match, its size equals header plus declared payload, and the
 * type's own rules hold.
 */
#include "wire/WireFormat.h"

void writePacketHeader (uint8_t* dest, PacketType type, uint16_t flags, uint32_t session,
                        uint32_t sequence, uint32_t timestampMs, uint16_t payloadLength) noexcept
{
    wire::putU32 (dest + 0, wire::magic);
    dest[4] = wire::version;
    dest[5] = static_cast<uint8_t> (type);
    wire::putU16 (dest + 6, flags);
    wire::putU32 (dest + 8, session);
    wire::putU32 (dest + 12, sequence);
    wire::putU32 (dest + 16, timestampMs);
    wire::putU32 (dest + 20, wire::sampleRate);
    wire::putU16 (dest + 24, payloadLength);
    // The reserved field is written as zero because parsePacket refuses any datagram where it is
    // nonzero.
    wire::putU16 (dest + 26, 0);
}

namespace
{
// The validity table: flags, session and payload length allowed for each type.
bool meetsTypeRules (const PacketHeader& h) noexcept
{
    const auto len = h.payloadLength;

    switch (static_cast<PacketType> (h.type))
    {
        case PacketType::Discover:
            return h.flags == 0 && len == 0;
        case PacketType::Announce:
            return h.flags == 0 && h.session != 0 && len >= 1 && len <= wire::maxAnnounceName;
        case PacketType::Claim:
            return (h.flags == wire::directionSend || h.flags == wire::directionReturn)
                && h.session != 0 && len == 0;
        case PacketType::ClaimReply:
        {
            // A ClaimReply may carry the busy bit on top of its direction, so it is masked off
            // before the check: for example, 0x8001 gives 1, the send direction.
            const auto direction = static_cast<uint16_t> (h.flags & ~wire::claimReplyBusy);
            return (direction == wire::directionSend || direction == wire::directionReturn)
                && h.session != 0 && len == 0;
        }
        case PacketType::PcmAudio:
            return h.flags == 0 && h.session != 0 && len == wire::pcmPayloadSize;
        case PacketType::OpusAudio:
            return h.flags == 0 && h.session != 0 && len >= 1 && len <= wire::maxOpusPayload;
    }
    return false;
}
} // namespace

bool parsePacket (const uint8_t* buffer, int byteCount, PacketHeader& header) noexcept
{
    if (buffer == nullptr || byteCount < wire::headerSize || byteCount > wire::maxDatagramSize)
        return false;

    PacketHeader h;
    h.magic = wire::getU32 (buffer + 0);
    h.version = buffer[4];
    h.type = buffer[5];
    h.flags = wire::getU16 (buffer + 6);
    h.session = wire::getU32 (buffer + 8);
    h.sequence = wire::getU32 (buffer + 12);
    h.timestampMs = wire::getU32 (buffer + 16);
    h.sampleRate = wire::getU32 (buffer + 20);
    h.payloadLength = wire::getU16 (buffer + 24);
    h.reserved = wire::getU16 (buffer + 26);

    // The exact length test refuses both trailing bytes and a short payload: a PcmAudio datagram
    // must be 28 + 1344 = 1372 bytes.
    if (h.magic != wire::magic || h.version != wire::version || h.sampleRate != wire::sampleRate
        || h.reserved != 0 || h.type < 1 || h.type > 6
        || byteCount != wire::headerSize + h.payloadLength || ! meetsTypeRules (h))
        return false;

    // The caller's header is written only here, so a rejected datagram leaves it as it was.
    header = h;
    return true;
}
