// Saved-state texts, found by fuzzing the state restore (fuzz/StateFuzzer.cpp), on which the
// framework's XML parser never returns: inside an element it skips a processing instruction
// ("<?...?>") as if it were white space, then steps back to read the text in front of it and
// finds the instruction again, appending an empty text element on every turn. The check must
// refuse them before the parser sees them, and still let through the XML declaration that
// every saved state starts with.

#include "input/SavedStateCheck.h"

#include "StateBlob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
using untrusted::StateBlobVerdict;

StateBlobVerdict verdict (const juce::MemoryBlock& blob)
{
    return untrusted::checkStateBlob (blob.getData(), static_cast<int> (blob.getSize()));
}

TEST (StateParserTrap, AProcessingInstructionAfterTheFirstElementIsRefused)
{
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        { "instruction then text inside the root", "<Farrow><?x?>a</Farrow>" },
        { "inside a parameter", "<Farrow><PARAM id=\"gain\" value=\"1\"><?x?>t</PARAM></Farrow>" },
        { "with white space around it", "<Farrow> <?x?> a</Farrow>" },
        { "a second declaration inside", std::string (stateBlob::declaration) + "<Farrow><?xml version=\"1.0\"?>a</Farrow>" },
        { "unterminated", "<Farrow><?" },
        { "after the root", "<Farrow/><?x?>" },
        // The input that the fuzzer reported as a timeout, without the form byte of its input.
        { "the fuzzer's finding",
          "<Farrow><PARAM/><PARAM/><PARAM/><PARAM/><PARAM/><PA\x01<?xml version=\"1.0\" encoding=\"UT\x01<?xml "
          "version=\"1.0\" encoding=\"UTRAM/><PF-8\"?>\nARAM/><PA\n<Fa" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (verdict (stateBlob::make (c.text)), StateBlobVerdict::instructions) << c.what;
}

TEST (StateParserTrap, InstructionsBeforeTheFirstElementStayAllowedAndParse)
{
    const std::string root = "<Farrow device=\"\"><PARAM id=\"gain\" value=\"1\"/></Farrow>";
    const std::string texts[] = {
        std::string (stateBlob::declaration) + root,
        "\n  " + std::string (stateBlob::declaration) + root,
        "<?xml version=\"1.0\"?><?other data?>\n" + root,
        root,
    };

    for (const auto& text : texts)
    {
        SCOPED_TRACE (text);
        const auto blob = stateBlob::make (text);
        ASSERT_EQ (verdict (blob), StateBlobVerdict::accepted);

        const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("Farrow"));
        EXPECT_EQ (xml->getNumChildElements(), 1);
    }
}
} // namespace
