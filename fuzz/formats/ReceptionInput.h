#pragma once

#include "ByteStream.h"

#include "wire/WireFormat.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Input of the return reception target: a host-rate byte, then packets. Each packet is a step
// byte, the fields it asks for in this order, a two-byte payload length and the payload:
//   bits 0-1  the sequence number: 0 the expected one, 1 expected + a signed byte, 2 expected +
//             an unsigned byte, 3 any (four bytes)
//   bit 2     the audio side plays first: a byte n, then n * 16 frames are read from the ring
//   bit 3     the packet is not from the connected stream: a byte picks how (refusals below)
// The length field L gives a payload of 1 + L % 512 bytes, as parsePacket lets through; an input
// that ends first gives what is left. Packets beyond the 64th are ignored: the ring holds 34
// decoded frames, so a longer input finds nothing new and only takes longer to run.
namespace receptionInput
{
// Host rates that set the reader's base step (48 kHz / rate, limited to 1/8 .. 8).
constexpr double hostRates[] = { 48000.0, 44100.0, 96000.0, 8000.0, 22050.0, 192000.0, 384000.0, 47999.0 };

enum SequenceMode : uint8_t
{
    expected = 0,
    nearby = 1,
    ahead = 2,
    absolute = 3
};

enum class Refusal : uint8_t
{
    none,
    otherAddress,
    otherPort,
    otherSession,
    inactive,
    notConnected,
    sendDirection
};
constexpr uint8_t refusalCount = 6; // the kinds after none

constexpr uint32_t framesPerPlayUnit = 16;
constexpr size_t maxPackets = 64;

struct Packet
{
    SequenceMode mode = expected;
    uint32_t sequenceField = 0; // the signed or unsigned offset, or the absolute number
    bool plays = false;
    uint8_t playUnits = 0;
    Refusal refusal = Refusal::none;
    std::vector<uint8_t> payload;
};

struct Input
{
    uint8_t hostRate = 0; // index into hostRates
    std::vector<Packet> packets;
};

inline Input decode (const uint8_t* data, size_t size)
{
    fuzzinput::ByteReader in (data, size);
    Input input;
    input.hostRate = static_cast<uint8_t> (in.u8() % std::size (hostRates));

    while (! in.atEnd() && input.packets.size() < maxPackets)
    {
        const auto bits = in.u8();
        Packet p;
        p.mode = static_cast<SequenceMode> (bits & 3);
        if (p.mode == nearby || p.mode == ahead)
            p.sequenceField = in.u8();
        else if (p.mode == absolute)
            p.sequenceField = in.u32();

        p.plays = (bits & 4) != 0;
        if (p.plays)
            p.playUnits = in.u8();

        if ((bits & 8) != 0)
            p.refusal = static_cast<Refusal> (1 + in.u8() % refusalCount);

        p.payload = in.bytes (1 + in.u16() % wire::maxOpusPayload);
        if (p.payload.empty())
            break;

        input.packets.push_back (std::move (p));
    }

    return input;
}

inline std::vector<uint8_t> encode (const Input& input)
{
    fuzzinput::ByteWriter out;
    out.u8 (input.hostRate);

    for (const auto& p : input.packets)
    {
        const auto refused = p.refusal != Refusal::none;
        out.u8 (static_cast<uint8_t> (p.mode | (p.plays ? 4 : 0) | (refused ? 8 : 0)));
        if (p.mode == nearby || p.mode == ahead)
            out.u8 (static_cast<uint8_t> (p.sequenceField));
        else if (p.mode == absolute)
            out.u32 (p.sequenceField);
        if (p.plays)
            out.u8 (p.playUnits);
        if (refused)
            out.u8 (static_cast<uint8_t> (static_cast<uint8_t> (p.refusal) - 1));
        out.u16 (static_cast<uint16_t> (p.payload.size() - 1)).append (p.payload);
    }

    return out.bytes();
}
} // namespace receptionInput
