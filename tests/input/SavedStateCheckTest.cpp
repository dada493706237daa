/*
 * Tests the checks a saved state passes before the framework parses it. First comes the verdict on
 * the raw blob: header, stated length, size cap, UTF-8, declarations and element count. Then comes
 * the shape of the parsed tree, and finally the reading of a parameter value as a finite float.
 * Blobs are built with the stateBlob helpers from a magic, a length and a text, so each case
 * changes one part of the container.
 */
#include "input/SavedStateCheck.h"

#include "StateBlob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using untrusted::StateBlobVerdict;

// A well-formed state with both parameters, which other cases pad, extend or replace.
const std::string document = std::string (stateBlob::declaration)
    + "<Farrow device=\"Farrow-00A1F3\"><PARAM id=\"enabled\" value=\"1.0\"/><PARAM id=\"gain\" value=\"-6.0\"/></Farrow>";

// Hands the blob's bytes and its size, as an int, to the checker.
StateBlobVerdict verdict (const juce::MemoryBlock& blob)
{
    return untrusted::checkStateBlob (blob.getData(), static_cast<int> (blob.getSize()));
}

// Builds the deep-nesting and many-siblings texts from copies of one piece.
std::string repeated (const std::string& s, size_t times)
{
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += s;
    return out;
}

TEST (SavedStateCheck, JudgesTheContainerAndItsTextBeforeAnyParsing)
{
    // Magic and a length of 10 with no text after them. A complete header that is still too short,
    // reused below for the negative-size call.
    juce::MemoryBlock header;
    stateBlob::appendLittleEndian (header, stateBlob::magic);
    stateBlob::appendLittleEndian (header, 10);

    // Pads the document with spaces to exactly n bytes, so the cap is hit to the byte. n must be
    // at least the document's size.
    const auto textOfSize = [] (size_t n) { return document + std::string (n - document.size(), ' '); };

    // A stated length past the end of the blob reads only the bytes that are there. A shorter
    // length leaves the trailing byte outside what is judged. Nesting and a flat run of siblings
    // both count towards the element limit.
    const struct
    {
        const char* what;
        juce::MemoryBlock blob;
        StateBlobVerdict expected;
    } cases[] = {
        { "our own state", stateBlob::make (document), StateBlobVerdict::accepted },
        { "the largest text allowed", stateBlob::make (textOfSize (untrusted::maxStateTextBytes)), StateBlobVerdict::accepted },
        { "a length beyond the blob reads what is there",
          stateBlob::make (stateBlob::magic, 0x7FFFFFFFu, document), StateBlobVerdict::accepted },
        { "a length inside the blob cuts what is judged",
          stateBlob::make (stateBlob::magic, static_cast<uint32_t> (document.size()), document + "\xff"),
          StateBlobVerdict::accepted },
        { "empty", {}, StateBlobVerdict::tooShort },
        { "header alone", header, StateBlobVerdict::tooShort },
        { "wrong magic", stateBlob::make (stateBlob::magic ^ 1, 10, document), StateBlobVerdict::wrongMagic },
        { "length 0", stateBlob::make (stateBlob::magic, 0, document), StateBlobVerdict::badLength },
        { "length 2^31", stateBlob::make (stateBlob::magic, 0x80000000u, document), StateBlobVerdict::badLength },
        { "one byte over the cap", stateBlob::make (textOfSize (untrusted::maxStateTextBytes + 1)), StateBlobVerdict::tooLarge },
        { "ends in a lead byte", stateBlob::make (document + "\xc3"), StateBlobVerdict::notUtf8 },
        { "lone continuation inside", stateBlob::make ("<Farrow device=\"\x80\"/>"), StateBlobVerdict::notUtf8 },
        { "document type", stateBlob::make ("<!DOCTYPE Farrow [<!ENTITY a \"b\">]><Farrow/>"), StateBlobVerdict::declarations },
        { "comment", stateBlob::make (document + "<!-- note -->"), StateBlobVerdict::declarations },
        { "CDATA", stateBlob::make ("<Farrow><![CDATA[x]]></Farrow>"), StateBlobVerdict::declarations },
        { "deep nesting", stateBlob::make (repeated ("<a>", 20000)), StateBlobVerdict::tooManyElements },
        { "many siblings", stateBlob::make ("<Farrow>" + repeated ("<PARAM/>", 70) + "</Farrow>"), StateBlobVerdict::tooManyElements },
    };

    for (const auto& c : cases)
        EXPECT_EQ (verdict (c.blob), c.expected) << c.what;

    // Null data gives tooShort whatever size comes with it.
    EXPECT_EQ (untrusted::checkStateBlob (nullptr, 100), StateBlobVerdict::tooShort);
    EXPECT_EQ (untrusted::checkStateBlob (header.getData(), -1), StateBlobVerdict::tooShort);
}

TEST (SavedStateCheck, AStateHasTwoLevelsOfElementsAndNoAttributesButItsOwn)
{
    const struct
    {
        const char* xml;
        bool shaped;
    } cases[] = {
        { "<Farrow/>", true },
        { "<Farrow device=\"\"><PARAM id=\"gain\" value=\"1\"/></Farrow>", true },
        { "<Farrow><PARAM id=\"gain\" value=\"1\">text is no level</PARAM></Farrow>", true },
        { "<Farrow>text<other/></Farrow>", true },
        { "<Farrow><PARAM id=\"gain\"><x/></PARAM></Farrow>", false },
        { "<Farrow><PARAM/><PARAM><x>deeper</x></PARAM></Farrow>", false },
        // The tree conversion reads a "base64:" attribute as binary data of the length it claims.
        { "<Farrow base64:device=\"-1.AAAA\"/>", false },
        { "<Farrow><PARAM id=\"gain\" base64:value=\"100000000.AAAA\"/></Farrow>", false },
        { "<Farrow device=\"\" extra=\"1\"/>", false },
        { "<Farrow Device=\"Farrow-00A1F3\"/>", false },
        { "<Farrow><PARAM id=\"gain\" value=\"1\" min=\"0\"/></Farrow>", false },
        { "<Farrow><other id=\"gain\"/></Farrow>", false },
        { "<Farrow><param id=\"gain\" value=\"1\"/></Farrow>", false },
    };

    // Text inside an element is no level. These make a tree misshapen: an element below PARAM, a
    // base64: attribute, any attribute beyond those shown as accepted, or an element or attribute
    // name in a different case.
    for (const auto& c : cases)
    {
        const auto xml = juce::parseXML (juce::String (c.xml));
        ASSERT_NE (xml, nullptr) << c.xml;
        EXPECT_EQ (untrusted::hasStateShape (*xml), c.shaped) << c.xml;
    }
}

TEST (SavedStateCheck, TakesOnlyFiniteDecimalNumbersAsParameterValues)
{
    // Numbers, bools and decimal text with optional spaces and sign are taken. Spelled-out nan and
    // infinity, hex, a bare sign or point, and values beyond the float range are refused. 3.4e38
    // fits a float, but 1e39 and 1e300 do not, though both are finite doubles.
    const struct
    {
        juce::var value;
        bool taken;
        float number;
    } cases[] = {
        { "1.0", true, 1.0f },
        { "-6", true, -6.0f },
        { " 3.5 ", true, 3.5f },
        { "+.5", true, 0.5f },
        { "5.", true, 5.0f },
        { "-1.5e1", true, -15.0f },
        { "3.4e38", true, 3.4e38f },
        { 2, true, 2.0f },
        { 2.5, true, 2.5f },
        { true, true, 1.0f },
        { "nan", false, 0 },
        { "-NaN", false, 0 },
        { "inf", false, 0 },
        { "-Infinity", false, 0 },
        { "1e39", false, 0 },
        { "1e400", false, 0 },
        { std::numeric_limits<double>::quiet_NaN(), false, 0 },
        { std::numeric_limits<double>::infinity(), false, 0 },
        { 1e300, false, 0 },
        { "", false, 0 },
        { "abc", false, 0 },
        { "1.0.0", false, 0 },
        { "0x10", false, 0 },
        { "1e", false, 0 },
        { ".", false, 0 },
        { "-", false, 0 },
        { juce::var(), false, 0 },
    };

    for (const auto& c : cases)
    {
        // By position: the framework's text of a non-finite double is itself undefined.
        SCOPED_TRACE (&c - cases);
        const auto result = untrusted::finiteParameterValue (c.value);
        // Stops at a wrong verdict, so an empty optional is never dereferenced.
        ASSERT_EQ (result.has_value(), c.taken);
        if (c.taken)
        {
            // EXPECT_FLOAT_EQ allows four units in the last place.
            EXPECT_FLOAT_EQ (*result, c.number);
        }
    }
}
} // namespace
