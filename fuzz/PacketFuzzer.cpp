// parsePacket with any datagram and any byte count a socket read may report. The bytes lie in a
// heap block that ends exactly at the reported count (or at the receive buffer's end when the
// count is outside it), so a read past either is a sanitizer report. An accepted packet must be
// something the rest of the network thread can use as it stands.

#include "formats/PacketInput.h"
#include "support/EntryPoints.h"
#include "support/Require.h"

#include "wire/WireFormat.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
PacketHeader sentinelHeader()
{
    PacketHeader h;
    h.magic = 0xDEADBEEF;
    h.type = 0xEE;
    h.session = 0xA5A5A5A5;
    h.payloadLength = 0xBEEF;
    return h;
}

bool sameHeader (const PacketHeader& a, const PacketHeader& b)
{
    return a.magic == b.magic && a.version == b.version && a.type == b.type && a.flags == b.flags
        && a.session == b.session && a.sequence == b.sequence && a.timestampMs == b.timestampMs
        && a.sampleRate == b.sampleRate && a.payloadLength == b.payloadLength && a.reserved == b.reserved;
}

// What the receiving code takes for granted of an accepted packet: the payload lies wholly inside
// the datagram, and each type's payload fits what its handler copies or decodes.
void checkAccepted (const PacketHeader& h, const uint8_t* buffer, int byteCount)
{
    FUZZ_REQUIRE (byteCount == wire::headerSize + h.payloadLength);
    FUZZ_REQUIRE (byteCount <= wire::maxDatagramSize);
    FUZZ_REQUIRE (h.magic == wire::magic && h.version == wire::version);
    FUZZ_REQUIRE (h.sampleRate == wire::sampleRate && h.reserved == 0);
    FUZZ_REQUIRE (h.type >= 1 && h.type <= 6);

    const auto type = static_cast<PacketType> (h.type);
    FUZZ_REQUIRE (type == PacketType::Discover || h.session != 0);

    if (type == PacketType::Announce)
        FUZZ_REQUIRE (h.payloadLength >= 1 && h.payloadLength <= wire::maxAnnounceName);
    else if (type == PacketType::OpusAudio)
        FUZZ_REQUIRE (h.payloadLength >= 1 && h.payloadLength <= wire::maxOpusPayload);
    else if (type == PacketType::PcmAudio)
        FUZZ_REQUIRE (h.payloadLength == wire::pcmPayloadSize);
    else
        FUZZ_REQUIRE (h.payloadLength == 0);

    // Writing the fields back gives the header's bytes: every field was read from its own place.
    uint8_t rewritten[wire::headerSize] {};
    writePacketHeader (rewritten, type, h.flags, h.session, h.sequence, h.timestampMs, h.payloadLength);
    FUZZ_REQUIRE (std::memcmp (rewritten, buffer, wire::headerSize) == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto input = packetInput::decode (data, size);
    const auto count = input.byteCount;
    const auto available = static_cast<int> (input.datagram.size());

    // A count the datagram backs gets a block of exactly that many bytes; any other count gets
    // the receive buffer, filled as far as the datagram goes.
    const bool backed = count >= 0 && count <= available;
    const auto blockSize = static_cast<size_t> (backed ? count : wire::receiveBufferSize);
    const auto block = std::make_unique<uint8_t[]> (blockSize);
    if (const auto copied = std::min (blockSize, input.datagram.size()); copied > 0)
        std::memcpy (block.get(), input.datagram.data(), copied);

    auto header = sentinelHeader();
    const bool accepted = parsePacket (block.get(), count, header);

    if (accepted)
        checkAccepted (header, block.get(), count);
    else
        FUZZ_REQUIRE (sameHeader (header, sentinelHeader())); // a refusal leaves the header alone

    // The same bytes give the same verdict; no buffer is never a packet.
    auto again = sentinelHeader();
    FUZZ_REQUIRE (parsePacket (block.get(), count, again) == accepted);
    FUZZ_REQUIRE (! accepted || sameHeader (again, header));
    FUZZ_REQUIRE (! parsePacket (nullptr, count, again));
    return 0;
}
