#include "input/SavedStateCheck.h"

#include "input/Utf8.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace untrusted
{
namespace
{
constexpr uint32_t binaryXmlMagic = 0x21324356;
constexpr size_t headerBytes = 8;

uint32_t readLittleEndian32 (const uint8_t* b) noexcept
{
    return uint32_t (b[0]) | (uint32_t (b[1]) << 8) | (uint32_t (b[2]) << 16) | (uint32_t (b[3]) << 24);
}

bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

int digitValue (uint8_t c, bool hex) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hex && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool startsWith (const uint8_t* text, size_t size, const char* prefix) noexcept
{
    for (size_t i = 0; prefix[i] != 0; ++i)
        if (i >= size || text[i] != uint8_t (prefix[i]))
            return false;
    return true;
}

// Whether the "&" at text[0] begins a reference that the parser reads without leaving the text
// and that stands for a Unicode scalar value: one of the five predefined entities, or "&#" and
// up to seven decimal digits, or "&#x" and up to eight hex digits, closed by ";". The parser
// steps past the end of the text after a "&#x" that the text's end cuts short, and takes the
// name of an unknown entity as markup to parse.
bool isSafeReference (const uint8_t* text, size_t size) noexcept
{
    for (const auto* entity : { "&amp;", "&quot;", "&apos;", "&lt;", "&gt;" })
        if (startsWith (text, size, entity))
            return true;

    if (! startsWith (text, size, "&#"))
        return false;

    size_t i = 2;
    const bool hex = i < size && (text[i] == 'x' || text[i] == 'X');
    if (hex)
        ++i;

    const size_t maxDigits = hex ? 8 : 7;
    size_t digits = 0;
    uint32_t value = 0;

    for (; i < size && text[i] != ';'; ++i, ++digits)
    {
        const auto digit = digitValue (text[i], hex);

        if (digit < 0 || digits == maxDigits)
            return false;

        value = value * (hex ? 16u : 10u) + uint32_t (digit);
    }

    return i < size && digits > 0 && value != 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
}

// The framework reads an exponent into an int, which ten significant digits overflow. With
// any mantissa a state can hold, so long an exponent makes the number infinite or zero.
constexpr int maxExponentDigits = 9;

// [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?, white space around it allowed,
// with at most nine exponent digits after its leading zeros.
bool isDecimalNumber (const juce::String& text)
{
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

    if (*p == '.')
    {
        ++p;
        mantissaDigits += digits();
    }

    if (mantissaDigits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;

        auto leadingZeros = 0;
        while (*p == '0') { ++p; ++leadingZeros; }

        const auto significant = digits();

        if (leadingZeros + significant == 0 || significant > maxExponentDigits)
            return false;
    }

    return p.isEmpty();
}
} // namespace

StateBlobVerdict checkStateBlob (const void* data, int sizeInBytes) noexcept
{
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
    const auto textBytes = length < present ? size_t (length) : present;

    if (textBytes > maxStateTextBytes)
        return StateBlobVerdict::tooLarge;

    const auto* text = bytes + headerBytes;

    if (! isValidUtf8 (text, textBytes))
        return StateBlobVerdict::notUtf8;

    // Every element the parser can open, at any depth, starts with "<"; a bounded count bounds
    // its recursion however the rest of the text is read. Processing instructions ("<?", the
    // XML declaration among them) may only come before the first element.
    size_t tags = 0;
    bool elementsBegun = false;

    for (size_t i = 0; i < textBytes; ++i)
    {
        if (text[i] == '&' && ! isSafeReference (text + i, textBytes - i))
            return StateBlobVerdict::badReference;

        if (text[i] != '<')
            continue;

        const auto next = i + 1 < textBytes ? text[i + 1] : uint8_t (0);

        if (next == '!')
            return StateBlobVerdict::declarations;

        if (next == '?' && elementsBegun)
            return StateBlobVerdict::instructions;

        elementsBegun = elementsBegun || next != '?';

        if (++tags > maxStateTags)
            return StateBlobVerdict::tooManyElements;
    }

    return StateBlobVerdict::accepted;
}

bool hasStateShape (const juce::XmlElement& root)
{
    // Names compared exactly, as the tree conversion and the restore read them.
    auto hasOnlyAttributes = [] (const juce::XmlElement& element, std::initializer_list<const char*> allowed)
    {
        for (int i = 0; i < element.getNumAttributes(); ++i)
        {
            const auto name = element.getAttributeName (i);

            if (std::none_of (allowed.begin(), allowed.end(), [&name] (const char* a) { return name == a; }))
                return false;
        }

        return true;
    };

    if (! hasOnlyAttributes (root, { "device" }))
        return false;

    for (const auto* child : root.getChildIterator())
    {
        // A text element keeps its text in an attribute of its own; it carries no other.
        if (child->isTextElement())
            continue;

        const auto isParameter = child->getTagName() == "PARAM";

        if (! (isParameter ? hasOnlyAttributes (*child, { "id", "value" }) : hasOnlyAttributes (*child, {})))
            return false;

        for (const auto* grandChild : child->getChildIterator())
            if (! grandChild->isTextElement())
                return false;
    }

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
