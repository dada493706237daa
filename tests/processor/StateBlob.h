#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

// Hand-built saved states: the framework's binary XML container with any magic, length field and
// text, so that tests can write what another build, another plug-in or a damaged project holds.
namespace stateBlob
{
constexpr uint32_t magic = 0x21324356;
constexpr const char* declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

inline void appendLittleEndian (juce::MemoryBlock& block, uint32_t v)
{
    const uint8_t bytes[] = { uint8_t (v), uint8_t (v >> 8), uint8_t (v >> 16), uint8_t (v >> 24) };
    block.append (bytes, sizeof (bytes));
}

inline juce::MemoryBlock make (uint32_t magicField, uint32_t lengthField, const std::string& text,
                               bool terminator = true)
{
    juce::MemoryBlock block;
    appendLittleEndian (block, magicField);
    appendLittleEndian (block, lengthField);
    block.append (text.data(), text.size());
    if (terminator)
        block.append ("", 1);
    return block;
}

inline juce::MemoryBlock make (const std::string& text)
{
    return make (magic, static_cast<uint32_t> (text.size()), text);
}

inline uint32_t readLittleEndian (const juce::MemoryBlock& block, size_t offset)
{
    const auto* b = static_cast<const uint8_t*> (block.getData()) + offset;
    return uint32_t (b[0]) | (uint32_t (b[1]) << 8) | (uint32_t (b[2]) << 16) | (uint32_t (b[3]) << 24);
}
} // namespace stateBlob
