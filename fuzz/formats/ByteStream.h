#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// The byte layout of the fuzz inputs: little-endian fields read front to back. Past the end of
// the input every field reads as zero and every byte run as empty, so any input decodes.
namespace fuzzinput
{
class ByteReader
{
public:
    ByteReader (const uint8_t* input, size_t inputSize) noexcept : data (input), size (inputSize) {}

    bool atEnd() const noexcept { return position >= size; }
    size_t remaining() const noexcept { return size - position; }

    uint8_t u8() noexcept { return atEnd() ? 0 : data[position++]; }
    uint16_t u16() noexcept { return static_cast<uint16_t> (u8() | (u8() << 8)); }
    uint32_t u32() noexcept { return uint32_t (u16()) | (uint32_t (u16()) << 16); }

    // At most count bytes: fewer when the input ends first.
    std::vector<uint8_t> bytes (size_t count)
    {
        const auto n = std::min (count, remaining());
        std::vector<uint8_t> run (data + position, data + position + n);
        position += n;
        return run;
    }

    std::vector<uint8_t> rest() { return bytes (remaining()); }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

// Builds inputs in the same layout (the seed generator uses it).
class ByteWriter
{
public:
    ByteWriter& u8 (uint8_t v) { out.push_back (v); return *this; }
    ByteWriter& u16 (uint16_t v) { return u8 (uint8_t (v)).u8 (uint8_t (v >> 8)); }
    ByteWriter& u32 (uint32_t v) { return u16 (uint16_t (v)).u16 (uint16_t (v >> 16)); }
    ByteWriter& append (const std::vector<uint8_t>& run)
    {
        out.insert (out.end(), run.begin(), run.end());
        return *this;
    }

    const std::vector<uint8_t>& bytes() const noexcept { return out; }

private:
    std::vector<uint8_t> out;
};
} // namespace fuzzinput
