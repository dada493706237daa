#pragma once

#include "ByteStream.h"

#include "wire/WireFormat.h"

#include <cstdint>
#include <vector>

// Input of the packet parser target: a count byte, then the datagram. The count byte says which
// byte count the socket read reports with it, as a real read may report anything from an error
// (negative) to the buffer's size:
//   0  the datagram's own size
//   1  the datagram's size plus a signed offset (the next byte)
//   2  any count (the next four bytes, signed)
// Other values count modulo 3. A datagram longer than the receive buffer is cut to it, as the
// socket would.
namespace packetInput
{
enum CountMode : uint8_t
{
    datagramSize = 0,
    offsetSize = 1,
    anyCount = 2
};

struct Input
{
    std::vector<uint8_t> datagram; // at most wire::receiveBufferSize bytes
    int byteCount = 0;
};

inline Input decode (const uint8_t* data, size_t size)
{
    fuzzinput::ByteReader in (data, size);
    const auto mode = in.u8() % 3;
    int offset = 0;
    int64_t count = 0;

    if (mode == offsetSize)
        offset = static_cast<int8_t> (in.u8());
    else if (mode == anyCount)
        count = static_cast<int32_t> (in.u32());

    Input input;
    input.datagram = in.bytes (wire::receiveBufferSize);
    const auto own = static_cast<int64_t> (input.datagram.size());
    input.byteCount = static_cast<int> (mode == anyCount ? count : own + offset);
    return input;
}

inline std::vector<uint8_t> encode (const std::vector<uint8_t>& datagram)
{
    return fuzzinput::ByteWriter().u8 (datagramSize).append (datagram).bytes();
}

inline std::vector<uint8_t> encodeWithCount (const std::vector<uint8_t>& datagram, int32_t count)
{
    return fuzzinput::ByteWriter().u8 (anyCount).u32 (static_cast<uint32_t> (count)).append (datagram).bytes();
}
} // namespace packetInput
