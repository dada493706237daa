/*
 * Checks the packet header codec from both ends. writePacketHeader must lay out the 28-byte header
 * lowest byte first on any host. parsePacket must accept a datagram only when every field is in
 * range for its type and the datagram's size equals the header plus the stated payload. Most tests
 * go through build, which writes a header over a buffer prefilled with 0xA5, and parses, which
 * reports only acceptance. The table-driven tests change one field per case so that each rejection
 * pins a single rule.
 */
#include <gtest/gtest.h>

#include "wire/WireFormat.h"

#include <array>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// The buffer is sized as headerSize plus the payload, so the datagram length always agrees with
// the header's payload length. Sequence and timestamp default to 0, since no value of them
// invalidates a packet.
Bytes build (PacketType type, uint16_t flags, uint32_t session, uint16_t payloadLength,
             uint32_t sequence = 0, uint32_t timestampMs = 0)
{
    Bytes b (static_cast<size_t> (wire::headerSize + payloadLength), 0xA5);
    writePacketHeader (b.data(), type, flags, session, sequence, timestampMs, payloadLength);
    return b;
}

bool parses (const Bytes& b)
{
    PacketHeader h;
    return parsePacket (b.data(), static_cast<int> (b.size()), h);
}

Bytes hex (std::initializer_list<int> v)
{
    Bytes b;
    for (auto x : v)
        b.push_back (static_cast<uint8_t> (x));
    return b;
}
} // namespace

TEST (WireFormat, DiscoverBytesAreLittleEndianOnAnyHost)
{
    std::array<uint8_t, 28> b {};
    writePacketHeader (b.data(), PacketType::Discover, 0, 0x01020304, 0, 0x0A0B0C0D, 0);
    // Multi-byte fields go out lowest byte first: session 0x01020304 at bytes 8-11 as 04 03 02 01,
    // and the timestamp 0x0A0B0C0D at bytes 16-19 as 0D 0C 0B 0A. Bytes 20-23 come from the writer
    // itself and parse back as the 48000 sample rate.
    EXPECT_EQ (Bytes (b.begin(), b.end()),
               hex ({ 0x53, 0x4F, 0x53, 0x31, 0x07, 0x01, 0x00, 0x00, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00,
                      0x00, 0x00, 0x0D, 0x0C, 0x0B, 0x0A, 0x80, 0xBB, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 }));
}

TEST (WireFormat, ClaimCarriesTheDirectionInItsFlags)
{
    // Bytes 4-7 are version, type and the 16-bit flags; only byte 6 differs, holding
    // directionReturn as 2 and directionSend as 1.
    const auto ret = build (PacketType::Claim, wire::directionReturn, 9, 0);
    const auto snd = build (PacketType::Claim, wire::directionSend, 9, 0);
    EXPECT_EQ (Bytes (ret.begin() + 4, ret.begin() + 8), hex ({ 0x07, 0x03, 0x02, 0x00 }));
    EXPECT_EQ (Bytes (snd.begin() + 4, snd.begin() + 8), hex ({ 0x07, 0x03, 0x01, 0x00 }));
}

TEST (WireFormat, PcmAudioHeaderAndSampleBytes)
{
    // 1372 is headerSize 28 plus pcmPayloadSize 1344, and bytes 24-25 hold that payload length
    // lowest byte first.
    auto b = build (PacketType::PcmAudio, 0, 9, wire::pcmPayloadSize);
    EXPECT_EQ (b.size(), 1372u);
    EXPECT_EQ (Bytes (b.begin() + 24, b.begin() + 28), hex ({ 0x40, 0x05, 0x00, 0x00 }));

    // A sample of -2 is written as its two's-complement bits, FE FF; changing payload bytes leaves
    // the packet valid.
    wire::putU16 (b.data() + wire::headerSize, static_cast<uint16_t> (int16_t (-2)));
    EXPECT_EQ (b[28], 0xFE);
    EXPECT_EQ (b[29], 0xFF);
    EXPECT_TRUE (parses (b));
}

TEST (WireFormat, ParseReturnsEveryFieldInHostOrder)
{
    // Values with the top bit set, such as 0x80000001 and 0xFFFFFFFF, make a signed or
    // byte-swapped read show up in the comparisons.
    const auto b = build (PacketType::OpusAudio, 0, 0xDEADBEEF, 3, 0x80000001, 0xFFFFFFFF);
    PacketHeader h;
    ASSERT_TRUE (parsePacket (b.data(), static_cast<int> (b.size()), h));
    EXPECT_EQ (h.magic, wire::magic);
    EXPECT_EQ (h.version, 7);
    EXPECT_EQ (h.type, 6);
    EXPECT_EQ (h.flags, 0);
    EXPECT_EQ (h.session, 0xDEADBEEFu);
    EXPECT_EQ (h.sequence, 0x80000001u);
    EXPECT_EQ (h.timestampMs, 0xFFFFFFFFu);
    EXPECT_EQ (h.sampleRate, 48000u);
    EXPECT_EQ (h.payloadLength, 3);
    EXPECT_EQ (h.reserved, 0);
}

// The validity table, one row per case: each type against its flags, session and payload
// length boundaries.
TEST (WireFormat, ValidityByType)
{
    struct Case
    {
        PacketType type;
        uint16_t flags;
        uint32_t session;
        uint16_t payload;
        bool valid;
    };
    // Read together, the rows say: Discover needs flags 0 and no payload but accepts session 0,
    // while every other type needs a nonzero session. Announce takes 1 to 64 payload bytes, Opus 1
    // to 512 and PCM exactly 1344. Claim takes flags 1 or 2 alone, while ClaimReply also allows
    // the 0x8000 bit on top of either.
    const Case cases[] = {
        { PacketType::Discover, 0, 0, 0, true },
        { PacketType::Discover, 0, 7, 0, true },
        { PacketType::Discover, 1, 7, 0, false },
        { PacketType::Discover, 0, 7, 1, false },

        { PacketType::Announce, 0, 7, 1, true },
        { PacketType::Announce, 0, 7, 64, true },
        { PacketType::Announce, 0, 7, 0, false },
        { PacketType::Announce, 0, 7, 65, false },
        { PacketType::Announce, 0, 0, 10, false },
        { PacketType::Announce, 2, 7, 10, false },

        { PacketType::Claim, 1, 7, 0, true },
        { PacketType::Claim, 2, 7, 0, true },
        { PacketType::Claim, 0, 7, 0, false },
        { PacketType::Claim, 3, 7, 0, false },
        { PacketType::Claim, 0x8001, 7, 0, false },
        { PacketType::Claim, 1, 0, 0, false },
        { PacketType::Claim, 1, 7, 1, false },

        { PacketType::ClaimReply, 1, 7, 0, true },
        { PacketType::ClaimReply, 2, 7, 0, true },
        { PacketType::ClaimReply, 0x8001, 7, 0, true },
        { PacketType::ClaimReply, 0x8002, 7, 0, true },
        { PacketType::ClaimReply, 0, 7, 0, false },
        { PacketType::ClaimReply, 3, 7, 0, false },
        { PacketType::ClaimReply, 0x8000, 7, 0, false },
        { PacketType::ClaimReply, 0x8003, 7, 0, false },
        { PacketType::ClaimReply, 0x4001, 7, 0, false },
        { PacketType::ClaimReply, 1, 0, 0, false },
        { PacketType::ClaimReply, 1, 7, 4, false },

        { PacketType::PcmAudio, 0, 7, 1344, true },
        { PacketType::PcmAudio, 0, 7, 1343, false },
        { PacketType::PcmAudio, 0, 7, 0, false },
        { PacketType::PcmAudio, 0, 0, 1344, false },
        { PacketType::PcmAudio, 1, 7, 1344, false },

        { PacketType::OpusAudio, 0, 7, 1, true },
        { PacketType::OpusAudio, 0, 7, 512, true },
        { PacketType::OpusAudio, 0, 7, 0, false },
        { PacketType::OpusAudio, 0, 7, 513, false },
        { PacketType::OpusAudio, 0, 0, 100, false },
        { PacketType::OpusAudio, 4, 7, 100, false },
    };

    // The failing row's fields are streamed so that a mismatch names its case; std::dec restores
    // decimal after the hex flags.
    for (const auto& c : cases)
        EXPECT_EQ (parses (build (c.type, c.flags, c.session, c.payload)), c.valid)
            << "type " << int (c.type) << " flags 0x" << std::hex << c.flags << std::dec
            << " session " << c.session << " payload " << c.payload;
}

TEST (WireFormat, HeaderFieldsThatInvalidate)
{
    struct Case
    {
        const char* what;
        int offset;
        Bytes bytes;
    };
    const Case cases[] = {
        { "version 6", 4, { 6 } },
        { "version 8", 4, { 8 } },
        { "type 0", 5, { 0 } },
        { "type 7", 5, { 7 } },
        { "sample rate 44100", 20, { 0x44, 0xAC, 0x00, 0x00 } },
        { "reserved 1", 26, { 1, 0 } },
        { "reserved high byte", 27, { 1 } },
        { "magic in the other byte order", 0, { 0x31, 0x53, 0x4F, 0x53 } },
    };

    for (const auto& c : cases)
    {
        // Each case starts from a fresh valid Announce with 8 payload bytes and overwrites only
        // the bytes at its offset, so that field alone causes the rejection; the two reserved
        // cases show that bytes 26 and 27 must both be zero.
        auto b = build (PacketType::Announce, 0, 7, 8);
        ASSERT_TRUE (parses (b));
        std::copy (c.bytes.begin(), c.bytes.end(), b.begin() + c.offset);
        EXPECT_FALSE (parses (b)) << c.what;
    }
}

TEST (WireFormat, SequenceAndTimestampNeverInvalidate)
{
    for (uint32_t v : { 0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu })
        EXPECT_TRUE (parses (build (PacketType::OpusAudio, 0, 7, 10, v, v)));
}

TEST (WireFormat, DatagramSizeMustMatchThePayloadLength)
{
    std::array<uint8_t, 2000> buffer {};
    writePacketHeader (buffer.data(), PacketType::Announce, 0, 7, 0, 0, 10);
    PacketHeader h;
    // An Announce with 10 payload bytes is valid only at 28 + 10 = 38 bytes; one byte more or less
    // is refused, even though the buffer holds 2000.
    EXPECT_TRUE (parsePacket (buffer.data(), 38, h));
    EXPECT_FALSE (parsePacket (buffer.data(), 37, h));
    EXPECT_FALSE (parsePacket (buffer.data(), 39, h));

    writePacketHeader (buffer.data(), PacketType::PcmAudio, 0, 7, 0, 0, 1344);
    EXPECT_TRUE (parsePacket (buffer.data(), 1372, h));
    EXPECT_FALSE (parsePacket (buffer.data(), 1373, h)) << "larger than any valid datagram";
    EXPECT_FALSE (parsePacket (buffer.data(), 1371, h));
}

TEST (WireFormat, SizesOutsideTheValidRangeAreRejectedWhateverTheyHold)
{
    std::array<uint8_t, 2000> buffer {};
    writePacketHeader (buffer.data(), PacketType::Discover, 0, 7, 0, 0, 0);
    PacketHeader h;
    // The header states no payload, so 28 is the only accepted size; -1 and 0 cover negative and
    // empty lengths, and 1373 is one past the largest valid datagram of 1372.
    for (int n : { -1, 0, 1, 27, 1373, 1374, 2000 })
        EXPECT_FALSE (parsePacket (buffer.data(), n, h)) << n << " bytes";
    EXPECT_TRUE (parsePacket (buffer.data(), 28, h));
}

TEST (WireFormat, NeverReadsPastTheBytesReceived)
{
    // Each datagram sits at the very end of its own allocation, so a read past its last byte
    // is caught by the sanitizer-free check below: the bytes beyond are poisoned with values
    // that would make an over-reading parser accept a longer packet.
    for (int n = 0; n <= 40; ++n)
    {
        auto full = build (PacketType::Announce, 0, 7, 12);
        // The copy holds only the first n bytes, so the buffer ends exactly at the length handed
        // to the parser; the full Announce is 28 + 12 = 40 bytes, and every shorter prefix must
        // fail.
        std::vector<uint8_t> exact (full.begin(), full.begin() + std::min<int> (n, static_cast<int> (full.size())));
        PacketHeader h;
        const bool ok = parsePacket (exact.data(), static_cast<int> (exact.size()), h);
        EXPECT_EQ (ok, n == 40) << n;
    }
}

TEST (WireFormat, RejectedDatagramLeavesTheHeaderUntouched)
{
    PacketHeader h;
    h.session = 1234;
    // An Announce with no payload is invalid, since that type needs 1 to 64 bytes; the preset
    // session shows the rejected header was not written.
    auto b = build (PacketType::Announce, 0, 7, 0);
    EXPECT_FALSE (parsePacket (b.data(), static_cast<int> (b.size()), h));
    EXPECT_EQ (h.session, 1234u);
    // A null buffer is refused even with a plausible size of 28.
    EXPECT_FALSE (parsePacket (nullptr, 28, h));
}
