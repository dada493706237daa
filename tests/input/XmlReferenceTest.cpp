// Entity and character references in a saved state's text, found by fuzzing the state restore
// (fuzz/StateFuzzer.cpp). The framework's XML parser takes the name of an unknown entity
// ("&<a>...;") as markup and parses it as a text of its own, and after a "&#x" that the end of
// a text cuts short it steps past that text's end: together a read beyond the heap block of the
// entity's name. Only the five predefined entities and closed character references of Unicode
// scalar values may reach the parser.

#include "input/SavedStateCheck.h"

#include "StateBlob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
using untrusted::StateBlobVerdict;

StateBlobVerdict verdict (const std::string& text)
{
    const auto blob = stateBlob::make (text);
    return untrusted::checkStateBlob (blob.getData(), static_cast<int> (blob.getSize()));
}

TEST (XmlReference, ReferencesTheParserMisreadsAreRefused)
{
    const char finding[] = "<?x8\"?>\n\n<arrow>\n:&<PA-->RvM id=vic&aFarrow device=\"ow-&#x30;vic&a;m\x01\x00\x00\x00"
                           "ev\x01\x00\x00\x00" "eval \"uiv";

    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        { "the fuzzer's finding (without its form byte)", std::string (finding, sizeof (finding) - 1) },
        { "an unknown entity that is markup", "<Farrow>&<a>&#x30;</Farrow>" },
        { "an unknown entity", "<Farrow device=\"&nbsp;\"/>" },
        { "a predefined entity in capitals", "<Farrow device=\"&AMP;\"/>" },
        { "a lone ampersand", "<Farrow>a & b</Farrow>" },
        { "hex reference cut short by the end", "<Farrow>&#x" },
        { "hex reference without its semicolon", "<Farrow>&#x41</Farrow>" },
        { "decimal reference without its semicolon", "<Farrow>&#65 </Farrow>" },
        { "no digits", "<Farrow>&#;&#x;</Farrow>" },
        { "a letter among decimal digits", "<Farrow>&#6a;</Farrow>" },
        { "nine hex digits", "<Farrow>&#x000000041;</Farrow>" },
        { "eight decimal digits", "<Farrow>&#00000065;</Farrow>" },
        { "code point zero", "<Farrow>&#0;</Farrow>" },
        { "a surrogate", "<Farrow>&#xD800;</Farrow>" },
        { "above U+10FFFF", "<Farrow>&#x110000;&#1114112;</Farrow>" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (verdict (c.text), StateBlobVerdict::badReference) << c.what;
}

TEST (XmlReference, WellFormedReferencesPassAndReadAsTheirCharacters)
{
    const struct
    {
        std::string reference;
        juce::String character;
    } cases[] = {
        { "&amp;", "&" },
        { "&quot;", "\"" },
        { "&apos;", "'" },
        { "&lt;", "<" },
        { "&gt;", ">" },
        { "&#65;", "A" },
        { "&#x41;", "A" },
        { "&#X4a;", "J" },
        { "&#1114111;", juce::String::charToString (0x10FFFF) },
        { "&#xFFFD;", juce::String::charToString (0xFFFD) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reference);
        const auto text = "<Farrow device=\"x" + c.reference + "y\">" + c.reference + "</Farrow>";
        const auto blob = stateBlob::make (text);
        ASSERT_EQ (untrusted::checkStateBlob (blob.getData(), static_cast<int> (blob.getSize())),
                   StateBlobVerdict::accepted);

        const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("device"), "x" + c.character + "y");
        EXPECT_EQ (xml->getAllSubText(), c.character);
    }
}
} // namespace
