/*
 * Screens a saved-state blob before it is parsed, and the parsed tree afterwards. checkStateBlob
 * looks only at bytes: an 8-byte header holding a magic and a text length, then text that must be
 * UTF-8, no larger than maxStateTextBytes, free of "<!" and holding at most maxStateTags "<"
 * characters. hasStateShape then limits how deep the tree may go, and finiteParameterValue turns
 * one value into a float only when it is a plain decimal number or a numeric value within float's
 * finite range.
 */
#include "SavedStateCheck.h"

#include "Utf8.h"

#include <cmath>
#include <limits>

namespace untrusted
{
namespace
{
constexpr uint32_t binaryXmlMagic = 0x21324356;
constexpr size_t headerBytes = 8;

uint32_t readLittleEndian32 (const uint8_t* b) noexcept
{
    // Byte 0 is least significant: bytes 01 02 00 00 read as 0x201, that is 513.
    return uint32_t (b[0]) | (uint32_t (b[1]) << 8) | (uint32_t (b[2]) << 16) | (uint32_t (b[3]) << 24);
}

bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

// [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?, white space around it allowed.
bool isDecimalNumber (const juce::String& text)
{
    // Trimming first lets the final p.isEmpty() check mean the number ran to the end.
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();
    auto digits = [&p]
    {
        int count = 0;
        while (isDigit (*p)) { ++p; ++count; }
        return count;
    };

    if (*p == '+' || *p == '-')
        ++p;

    auto mantissaDigits = digits();

    // "5." and ".5" both pass, since digits on either side of the point count; "." alone leaves
    // mantissaDigits at 0.
    if (*p == '.')
    {
        ++p;
        mantissaDigits += digits();
    }

    if (mantissaDigits == 0)
        return false;

    // "1e" and "1e+" fail here; hex, "inf" or "nan" fail because their letters stop the scan
    // before the end.
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (digits() == 0)
            return false;
    }

    return p.isEmpty();
}
} // namespace

StateBlobVerdict checkStateBlob (const void* data, int sizeInBytes) noexcept
{
    // A blob of exactly 8 bytes has a header but no text, so it also counts as too short.
    if (data == nullptr || sizeInBytes <= int (headerBytes))
        return StateBlobVerdict::tooShort;

    const auto* bytes = static_cast<const uint8_t*> (data);

    if (readLittleEndian32 (bytes) != binaryXmlMagic)
        return StateBlobVerdict::wrongMagic;

    const auto length = readLittleEndian32 (bytes + 4);

    if (length == 0 || length > 0x7FFFFFFFu)
        return StateBlobVerdict::badLength;

    // The framework reads no further than the blob's end, whatever N claims.
    const auto present = size_t (sizeInBytes) - headerBytes;
    // Example: a 20-byte blob whose length field says 100 gives present 12 and textBytes 12.
    const auto textBytes = length < present ? size_t (length) : present;

    if (textBytes > maxStateTextBytes)
        return StateBlobVerdict::tooLarge;

    const auto* text = bytes + headerBytes;

    if (! isValidUtf8 (text, textBytes))
        return StateBlobVerdict::notUtf8;

    // Every element the parser can open, at any depth, starts with "<"; a bounded count bounds
    // its recursion however the rest of the text is read.
    size_t tags = 0;

    for (size_t i = 0; i < textBytes; ++i)
    {
        if (text[i] != '<')
            continue;

        // A "<" as the last byte cannot start "<!", so it is counted as a tag.
        if (i + 1 < textBytes && text[i + 1] == '!')
            return StateBlobVerdict::declarations;

        if (++tags > maxStateTags)
            return StateBlobVerdict::tooManyElements;
    }

    return StateBlobVerdict::accepted;
}

bool hasStateShape (const juce::XmlElement& root)
{
    // Children of the root may hold only text elements; any element two levels down rejects the
    // tree.
    for (const auto* child : root.getChildIterator())
        for (const auto* grandChild : child->getChildIterator())
            if (! grandChild->isTextElement())
                return false;

    return true;
}

std::optional<float> finiteParameterValue (const juce::var& value)
{
    double number = 0.0;

    if (value.isString())
    {
        const auto text = value.toString();

        if (! isDecimalNumber (text))
            return std::nullopt;

        number = text.getDoubleValue();
    }
    else if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
    {
        // A bool converts to 1.0 for true and 0.0 for false.
        number = static_cast<double> (value);
    }
    else
    {
        return std::nullopt;
    }

    // Checked before the conversion: a double beyond float's range has no float value.
    if (! std::isfinite (number) || std::abs (number) > double (std::numeric_limits<float>::max()))
        return std::nullopt;

    return static_cast<float> (number);
}
} // namespace untrusted
