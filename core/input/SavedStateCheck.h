#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

// What a saved state from the host's project may look like before any of it is used. A state is
// the framework's binary XML container: the magic 0x21324356, a little-endian length N, then N
// bytes of UTF-8 XML. Ours holds a root element with one PARAM child per parameter: well under
// 200 bytes, two levels deep. A damaged or hostile project must not reach the XML parser with
// text that makes it read past its buffer, recurse until the stack runs out or expand entities.
namespace untrusted
{
enum class StateBlobVerdict
{
    accepted,
    tooShort,       // 8 bytes or fewer
    wrongMagic,
    badLength,      // N of 0 or above 2^31 - 1
    tooLarge,       // more text than any state of ours could need
    notUtf8,
    declarations,   // "<!": a document type with its entities, comments or CDATA
    instructions,   // "<?" after the first element has begun: inside an element the parser
                    // skips one and then reads the text before it again, for ever
    badReference,   // "&" that begins no predefined entity and no closed character reference
                    // of a Unicode scalar value
    tooManyElements // more markup than a two-level state could hold
};

// The largest XML text a state may carry, and the most tags ("<" characters) in it.
constexpr size_t maxStateTextBytes = 64 * 1024;
constexpr size_t maxStateTags = 64;

// Checks the container and the bytes of its text (the first min(N, size - 8) bytes after the
// header, as the framework reads them). Pure: no allocation, no parsing.
StateBlobVerdict checkStateBlob (const void* data, int sizeInBytes) noexcept;

// The parsed document has no element deeper than the root's children (text is not a level) and
// no attribute that a state of ours does not have: the root's "device", a PARAM's "id" and
// "value". The framework's tree conversion reads an attribute named "base64:..." as binary data
// and allocates as much as the attribute's text claims.
bool hasStateShape (const juce::XmlElement& root);

// A parameter value as the state holds it: a decimal number whose value is finite in single
// precision, or nothing ("nan", "inf", "1e99", "", "abc", a missing attribute, an exponent of
// more than nine digits after its leading zeros).
std::optional<float> finiteParameterValue (const juce::var& value);
} // namespace untrusted
