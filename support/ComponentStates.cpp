/*
 * Builds byte strings in the layout of a saved component state: the plug-in's XML part followed by
 * a framework private-data section, whose trees use counted integers and zero-terminated names.
 * cases combines these pieces into one well-formed state and several malformed ones, each with a
 * name, a description and its expected values.
 */
#include "ComponentStates.h"

#include <cstdint>
#include <ostream>

namespace componentStates
{
namespace
{
const std::string identifier = "JUCEPrivateData";

// Lowest byte first, e.g. 0x0102 with 2 bytes gives "\x02\x01".
std::string littleEndian (unsigned long long value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out.push_back (static_cast<char> ((value >> (8 * i)) & 0xFF));
    return out;
}

// The framework's compressed integer: a byte count, then that many little-endian bytes.
std::string compressedInt (uint32_t value)
{
    // Counts the bytes needed: 0 gives the single byte 0, 300 gives "\x02\x2C\x01", and 0x7FFFFFFF
    // gives a count of 4.
    int bytes = 0;
    for (auto v = value; v != 0; v >>= 8)
        ++bytes;
    return std::string (1, static_cast<char> (bytes)) + littleEndian (value, bytes);
}

std::string name (const std::string& text) { return text + std::string (1, '\0'); }

} // namespace

std::string nestedData (int levels)
{
    // Each level is a node "a" with no properties and one child; the final node has no children,
    // so 3 levels give two linking nodes and a leaf.
    const std::string level = name ("a") + compressedInt (0) + compressedInt (1);
    std::string out;
    out.reserve (level.size() * size_t (levels) + 8);
    for (int i = 1; i < levels; ++i)
        out += level;
    return out + name ("a") + compressedInt (0) + compressedInt (0);
}

std::string pluginPart (const std::string& xml)
{
    // The size field counts only the XML text, not the zero byte after it.
    return littleEndian (0x21324356, 4) + littleEndian (xml.size(), 4) + xml + std::string (1, '\0');
}

std::string section (const std::string& privateData, unsigned long long sizeField)
{
    // Eight zero bytes, the data, then its size, which sits just before the trailing identifier.
    // The overload below fills in the true size; this one lets a case give any size.
    return littleEndian (0, 8) + privateData + littleEndian (sizeField, 8) + identifier;
}

std::string section (const std::string& privateData)
{
    return section (privateData, privateData.size());
}

std::string bypassData (bool bypassed)
{
    // One property, "Bypass", a boolean (a value of one byte: its marker), and no children.
    return name (identifier) + compressedInt (1) + name ("Bypass") + compressedInt (1)
         + std::string (1, bypassed ? '\x02' : '\x03') + compressedInt (0);
}

std::string savedSettings()
{
    return pluginPart ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Farrow device=\"\">"
                       "<PARAM id=\"enabled\" value=\"0.0\"/><PARAM id=\"gain\" value=\"-6.0\"/></Farrow>");
}

std::vector<Case> cases()
{
    const auto settings = savedSettings();
    // Claims 0x7FFFFFFF properties while only 180 bytes follow.
    const std::string hugeCount = name (identifier) + compressedInt (0x7FFFFFFF) + std::string (180, 'x');
    // One property whose value claims 0x7FFFFFFF bytes, with only a marker and 16 bytes behind it.
    const std::string hugeBinary = name (identifier) + compressedInt (1) + name ("Bypass")
                                 + compressedInt (0x7FFFFFFF) + std::string (1, '\x08') + std::string (16, '\0');
    const std::string foreignAttribute = pluginPart ("<Farrow base64:device=\"-1.AAAA\"/>");

    return {
        { "framework", "as the framework writes it, bypassed",
          settings + section (bypassData (true)), "Off", "-6.0", true },
        { "size_beyond", "a section whose size lies beyond the whole 23-byte state",
          littleEndian (0x7FFFFFFFFFFFFFFFull, 8) + identifier, "On", "0.0", false },
        { "size_wraps", "a section whose size, just below 2^64, wraps the length round",
          settings + section ({}, 0xFFFFFFFFFFFFFFF0ull), "Off", "-6.0", false },
        { "deep", "private data nested 2,000,000 levels deep",
          settings + section (nestedData (2000000)), "Off", "-6.0", false },
        { "huge_count", "private data that claims 2^31 - 1 properties",
          settings + section (hugeCount), "Off", "-6.0", false },
        { "huge_value", "a private value that claims 2^31 - 1 bytes",
          settings + section (hugeBinary), "Off", "-6.0", false },
        { "binary_attribute", "the plug-in's part with an attribute the tree reads as binary data",
          foreignAttribute + section (bypassData (true)), "On", "0.0", true },
    };
}
// Lets test output name a case by its name rather than printing its bytes.
void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace componentStates
