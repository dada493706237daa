#pragma once

#include "ByteStream.h"

#include <cstdint>
#include <string>
#include <vector>

// Input of the saved-state targets: a form byte, then the rest. An even form byte hands the rest
// to the processor as the whole blob; an odd one wraps it as XML text in the container the
// framework writes (the magic, a little-endian length of the text and its terminating zero, the
// text, the zero), so that mutations of the text keep a well-made container around it.
namespace stateInput
{
constexpr uint32_t containerMagic = 0x21324356;

inline std::vector<uint8_t> wrapText (const std::vector<uint8_t>& text)
{
    return fuzzinput::ByteWriter()
        .u32 (containerMagic)
        .u32 (static_cast<uint32_t> (text.size() + 1))
        .append (text)
        .u8 (0)
        .bytes();
}

inline std::vector<uint8_t> decode (const uint8_t* data, size_t size)
{
    fuzzinput::ByteReader in (data, size);
    const bool isText = (in.u8() & 1) != 0;
    const auto rest = in.rest();
    return isText ? wrapText (rest) : rest;
}

inline std::vector<uint8_t> encodeBlob (const std::vector<uint8_t>& blob)
{
    return fuzzinput::ByteWriter().u8 (0).append (blob).bytes();
}

inline std::vector<uint8_t> encodeText (const std::string& text)
{
    return fuzzinput::ByteWriter().u8 (1).append ({ text.begin(), text.end() }).bytes();
}
} // namespace stateInput
