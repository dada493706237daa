/*
 * Checks how the processor saves and restores its state. A save writes the framework's binary XML
 * container around a single line of XML. A restore brings back the parameters and the device
 * choice, and it accepts loosely written but readable states. It leaves every part untouched when
 * the blob cannot be read or belongs to another root. Each test puts the processor in a known
 * state, feeds a hand-built stateBlob through setStateInformation, and compares the parameters,
 * device name, network switch and selection generation; savedValue reads a fresh save back to show
 * what would be written next.
 */
#include "ProcessorFixture.h"
#include "StateBlob.h"
#include "Probes.h"

#include <cmath>
#include <random>

namespace
{
// A well-formed state with enabled 1.0, gain 3.5 and device Farrow-00A1F3. The accepted,
// truncated, offline and device-change cases start from it, and halving it gives the cut-short
// cases.
const std::string farrowDocument = std::string (stateBlob::declaration)
    + "<Farrow device=\"Farrow-00A1F3\"><PARAM id=\"enabled\" value=\"1.0\"/>"
      "<PARAM id=\"gain\" value=\"3.5\"/></Farrow>";

// Our document with `levels` elements nested inside its first PARAM.
std::string nested (int levels)
{
    // For levels = 1 the inner text is "<a></a>", which makes Farrow, PARAM and a three levels of
    // elements. For 50,000 it is 50,000 open tags followed by as many closing ones, and the text
    // stays well-formed.
    std::string inner;
    for (int i = 0; i < levels; ++i)
        inner += "<a>";
    for (int i = 0; i < levels; ++i)
        inner += "</a>";
    return std::string (stateBlob::declaration) + "<Farrow device=\"Farrow-00A1F3\"><PARAM id=\"enabled\" value=\"1.0\">"
         + inner + "</PARAM><PARAM id=\"gain\" value=\"3.5\"/></Farrow>";
}

// Our document with `spaces` blanks before the root's closing bracket: well-formed, only large.
std::string withPadding (size_t spaces)
{
    // The blanks sit inside the root's start tag, so the text still parses and only its length
    // grows; 70,000 spaces make the rejected case below.
    return std::string (stateBlob::declaration) + "<Farrow device=\"Farrow-00A1F3\"" + std::string (spaces, ' ')
         + "><PARAM id=\"enabled\" value=\"1.0\"/><PARAM id=\"gain\" value=\"3.5\"/></Farrow>";
}

// Inserts gainElement verbatim after the enabled entry, so an empty string yields a document with
// no gain entry and a caller can pass a malformed, foreign or duplicated element.
std::string documentWithGain (const std::string& gainElement)
{
    return std::string (stateBlob::declaration) + "<Farrow device=\"Farrow-00A1F3\"><PARAM id=\"enabled\" value=\"1.0\"/>"
         + gainElement + "</Farrow>";
}

// The "value" that a saved state holds for a parameter, as text.
juce::String savedValue (BridgeProcessor& processor, const char* id)
{
    // Saves the current state and parses it back, so a test sees what a host would store after the
    // restore under test.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    // Returns marker strings rather than an empty result, so a failing comparison shows which step
    // found nothing.
    if (xml == nullptr)
        return "(no state)";
    // Returns on the first PARAM whose id matches, so a later duplicate is never read.
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == id)
            return param->hasAttribute ("value") ? param->getStringAttribute ("value") : "(no value)";
    return "(no entry)";
}
} // namespace

// Every case calls setKnownState before its restore, so what one case changes cannot hide the
// effect of the next.
class ReturnState : public ProcessorTest
{
protected:
    // A state that differs from every restore below in each of its parts.
    void setKnownState()
    {
        setParameter ("enabled", 0.0f);
        setParameter ("gain", -12.0f);
        processor->transport.messageSide().setDevice ("Farrow-ABCDEF");
        processor->transport.messageSide().setActive (true); // a marker: a restore would recompute it
        // Recorded so a test can tell whether a restore re-selected the device. An unchanged
        // generation means no re-selection, and restoring the automatic choice over Farrow-ABCDEF
        // raises it by exactly one.
        generationBefore = TransportProbe::network (processor->transport).selectionGeneration.load();
    }

    // Covers every part a rejected restore might touch. active() still being true shows the
    // restore did not recompute the switch that setKnownState forced on.
    void expectKnownStateUnchanged()
    {
        EXPECT_EQ (rawValue ("enabled"), 0.0f);
        EXPECT_EQ (rawValue ("gain"), -12.0f);
        EXPECT_EQ (processor->transport.messageSide().getDeviceName(), juce::String ("Farrow-ABCDEF"));
        EXPECT_EQ (TransportProbe::network (processor->transport).selectionGeneration.load(), generationBefore);
        EXPECT_TRUE (active());
    }

    void restore (const juce::MemoryBlock& block)
    {
        processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    uint32_t generationBefore = 0;
};

TEST_F (ReturnState, RoundTripBringsBackParametersAndDeviceChoice)
{
    setParameter ("enabled", 0.0f);
    setParameter ("gain", -6.0f);
    // A loosely written device text that the restored processor reports as Farrow-1A2B3C, in the
    // normalised form checked below.
    processor->transport.messageSide().setDevice ("dev-1a2b3c");

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);

    // A fresh processor receives the state, so every value checked below can only come from the
    // blob.
    auto restored = std::make_unique<BridgeProcessor> (false);
    // Switched on first, so the check below shows that restoring enabled = 0 turns the network
    // side off.
    restored->transport.messageSide().setActive (true);
    restored->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    EXPECT_EQ (restored->enabledParam->load(), 0.0f);
    EXPECT_NEAR (restored->gainParam->load(), -6.0f, 1e-5f);
    EXPECT_EQ (restored->transport.messageSide().getDeviceName(), juce::String ("Farrow-1A2B3C"));
    EXPECT_FALSE (TransportProbe::network (restored->transport).active.load()) << "restored switch is off";

    // The restored tree carries the old "device"; the next save writes the present choice.
    restored->transport.messageSide().setDevice ("");
    juce::MemoryBlock resaved;
    restored->getStateInformation (resaved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (resaved.getData(), static_cast<int> (resaved.getSize()));
    ASSERT_NE (xml, nullptr);
    // The attribute is written even when it is empty, because an empty device stands for the
    // automatic choice.
    EXPECT_TRUE (xml->hasAttribute ("device"));
    EXPECT_EQ (xml->getStringAttribute ("device"), juce::String());
}

TEST_F (ReturnState, SavedStateIsTheBinaryContainerAroundOneLineOfXml)
{
    setParameter ("gain", -6.0f);
    processor->transport.messageSide().setDevice ("Farrow-1A2B3C");

    juce::MemoryBlock saved;
    saved.append ("leftover", 8); // replaced, not appended to
    processor->getStateInformation (saved);

    // At least the 8 header bytes, one byte of text and the terminating zero.
    ASSERT_GT (saved.getSize(), 9u);
    EXPECT_EQ (stateBlob::readLittleEndian (saved, 0), stateBlob::magic);
    const auto length = stateBlob::readLittleEndian (saved, 4);
    // The block is 8 header bytes, the text and one zero byte, so a length field of 200 means a
    // 209-byte block.
    ASSERT_EQ (saved.getSize(), length + 9u);
    // The zero sits right after the counted text, at offset 8 + length.
    EXPECT_EQ (static_cast<const char*> (saved.getData())[8 + length], '\0');

    const std::string text (static_cast<const char*> (saved.getData()) + 8, length);
    EXPECT_EQ (text.find ('\n'), std::string::npos) << text;
    // rfind from position 0 can only match at 0, so this is a starts-with check: the declaration,
    // then the root with device as its first attribute.
    EXPECT_EQ (text.rfind (std::string (stateBlob::declaration) + "<Farrow device=\"Farrow-1A2B3C\"", 0), 0u) << text;

    const auto xml = juce::parseXML (juce::String (text));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), juce::String ("Farrow"));
    ASSERT_EQ (xml->getNumChildElements(), 2);
    for (auto* param : xml->getChildIterator())
    {
        EXPECT_EQ (param->getTagName(), juce::String ("PARAM"));
        const auto id = param->getStringAttribute ("id");
        // enabled is untouched in this test and is expected to save as 1.0.
        if (id == "enabled")
            EXPECT_EQ (param->getDoubleAttribute ("value"), 1.0);
        else if (id == "gain")
            EXPECT_NEAR (param->getDoubleAttribute ("value"), -6.0, 1e-5);
        else
            ADD_FAILURE() << "unexpected parameter " << id;
    }
}

TEST_F (ReturnState, AutomaticChoiceIsSavedAsAnEmptyDeviceAndRestoredAsAutomatic)
{
    juce::MemoryBlock saved;
    // A fresh processor has no device chosen, so its save shows how the automatic choice is
    // written.
    processor->getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_NE (xml, nullptr);
    ASSERT_TRUE (xml->hasAttribute ("device"));
    EXPECT_TRUE (xml->getStringAttribute ("device").isEmpty());

    setKnownState();
    // Restoring the empty device over Farrow-ABCDEF clears the name and re-selects once, so the
    // generation rises by exactly one.
    restore (saved);
    EXPECT_EQ (processor->transport.messageSide().getDeviceName(), juce::String());
    EXPECT_EQ (TransportProbe::network (processor->transport).selectionGeneration.load(), generationBefore + 1);
    EXPECT_EQ (rawValue ("enabled"), 1.0f);
}

TEST_F (ReturnState, SaveAfterAnOtherCaseRootWritesOurOwnRoot)
{
    const auto document = std::string (stateBlob::declaration)
        + "<FARROW device=\"Farrow-00A1F3\"><PARAM id=\"enabled\" value=\"1.0\"/>"
          "<PARAM id=\"gain\" value=\"3.5\"/></FARROW>";
    // The all-capitals root is accepted, so gain moves from its earlier value to 3.5.
    restore (stateBlob::make (document));
    ASSERT_NEAR (rawValue ("gain"), 3.5f, 1e-5f);

    juce::MemoryBlock saved;
    // A later save writes the root in its own spelling, with the device the restore brought in.
    processor->getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), juce::String ("Farrow"));
    EXPECT_EQ (xml->getStringAttribute ("device"), juce::String ("Farrow-00A1F3"));
}

TEST_F (ReturnState, AcceptsStatesOfEitherBuildOtherCaseRootsAndLooseDeviceTexts)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
        const char* device;
        float gain;
    };

    auto document = [] (const std::string& root, const std::string& attributes)
    {
        return std::string (stateBlob::declaration) + "<" + root + attributes
             + "><PARAM id=\"enabled\" value=\"1.0\"/><PARAM id=\"gain\" value=\"3.5\"/></" + root + ">";
    };

    // Every case restores enabled 1 and gain 3.5, and only the device differs. A missing or
    // unrecognisable device yields the automatic choice, and the loose "  studio-00a1f3 " becomes
    // Farrow-00A1F3. A length field of 0x7FFFFFFF is accepted, while 2^31 and 2^32 - 1 are
    // rejected in the next test.
    const Case cases[] = {
        { "written by the other build", stateBlob::make (farrowDocument), "Farrow-00A1F3", 3.5f },
        { "root in other letter case", stateBlob::make (document ("FARROW", " device=\"Farrow-00A1F3\"")), "Farrow-00A1F3", 3.5f },
        { "no device attribute", stateBlob::make (document ("Farrow", "")), "", 3.5f },
        { "device text that names no device", stateBlob::make (document ("Farrow", " device=\"kitchen speaker\"")), "", 3.5f },
        { "device in loose form", stateBlob::make (document ("Farrow", " device=\"  studio-00a1f3 \"")), "Farrow-00A1F3", 3.5f },
        { "length field beyond the bytes present",
          stateBlob::make (stateBlob::magic, 0x7FFFFFFFu, farrowDocument), "Farrow-00A1F3", 3.5f },
        { "no terminator",
          stateBlob::make (stateBlob::magic, static_cast<uint32_t> (farrowDocument.size()), farrowDocument, false), "Farrow-00A1F3", 3.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setKnownState();
        restore (c.blob);
        EXPECT_EQ (rawValue ("enabled"), 1.0f);
        EXPECT_NEAR (rawValue ("gain"), c.gain, 1e-5f);
        EXPECT_EQ (processor->transport.messageSide().getDeviceName(), juce::String (c.device));
        // With enabled restored to 1 the switch comes back on, unlike a restore made while
        // rendering offline.
        EXPECT_TRUE (active()) << "restored switch is on and the host renders in real time";
    }
}

TEST_F (ReturnState, UnreadableOrForeignStatesChangeNothing)
{
    // The first half of the valid document, whose text stops mid-element.
    const std::string halfDocument = farrowDocument.substr (0, farrowDocument.size() / 2);

    // A fixed seed, so the 4,096 random bytes are the same on every run.
    std::mt19937 random (1234);
    std::string garbage (4096, '\0');
    for (auto& ch : garbage)
        ch = static_cast<char> (random() & 0xFF);

    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
    };

    // A header that claims 100 bytes but has no text behind it.
    juce::MemoryBlock eightBytes;
    stateBlob::appendLittleEndian (eightBytes, stateBlob::magic);
    stateBlob::appendLittleEndian (eightBytes, 100);

    // Each case below must leave the known state intact, whether its header, bytes, depth, size or
    // structure is at fault.
    const Case cases[] = {
        { "empty", {} },
        { "exactly 8 bytes", eightBytes },
        { "wrong magic", stateBlob::make (stateBlob::magic + 1, static_cast<uint32_t> (farrowDocument.size()), farrowDocument) },
        { "length field 0", stateBlob::make (stateBlob::magic, 0, farrowDocument) },
        { "length field 2^31", stateBlob::make (stateBlob::magic, 0x80000000u, farrowDocument) },
        { "length field 2^32 - 1", stateBlob::make (stateBlob::magic, 0xFFFFFFFFu, farrowDocument) },
        { "not XML", stateBlob::make ("this is not a saved state") },
        { "another plug-in's root",
          stateBlob::make (std::string (stateBlob::declaration) + "<Other device=\"Farrow-00A1F3\"><PARAM id=\"enabled\" value=\"1\"/></Other>") },
        { "text cut short", stateBlob::make (stateBlob::magic, static_cast<uint32_t> (farrowDocument.size()), halfDocument) },
        { "length field cuts the text", stateBlob::make (stateBlob::magic, static_cast<uint32_t> (halfDocument.size()), farrowDocument) },
        { "random bytes", juce::MemoryBlock (garbage.data(), garbage.size()) },
        { "random bytes behind a valid header", stateBlob::make (garbage) },
        { "text ending in the first byte of a two-byte sequence", stateBlob::make (farrowDocument + "\xc3") },
        { "device attribute with a truncated sequence",
          stateBlob::make (std::string (stateBlob::declaration) + "<Farrow device=\"Farrow-00A1F3\xe2\x82\">"
                           "<PARAM id=\"enabled\" value=\"1.0\"/></Farrow>") },
        { "overlong form of a tag's bracket", stateBlob::make (farrowDocument + "\xc0\xbc") },
        { "nested 50,000 levels deep", stateBlob::make (nested (50000)) },
        { "a third level of elements", stateBlob::make (nested (1)) },
        { "more text than any state needs", stateBlob::make (withPadding (70000)) },
        { "an instruction inside an element, on which the parser never returns",
          stateBlob::make ("<Farrow device=\"Farrow-00A1F3\"><?x?>a<PARAM id=\"enabled\" value=\"1.0\"/></Farrow>") },
        { "an unknown entity and a reference cut short, which the parser reads past",
          stateBlob::make ("<Farrow device=\"Farrow-00A1F3\">&<a>&#x30;</Farrow>") },
        { "a binary attribute of a negative length, which the tree conversion allocates",
          stateBlob::make ("<Farrow base64:device=\"-1.AAAA\"/>") },
        { "a binary attribute of 10^8 bytes on a parameter",
          stateBlob::make (std::string (stateBlob::declaration) + "<Farrow device=\"Farrow-00A1F3\">"
                           "<PARAM id=\"enabled\" value=\"1.0\" base64:x=\"100000000.AAAA\"/></Farrow>") },
        { "another element with a parameter's attributes",
          stateBlob::make (documentWithGain ("<Other id=\"gain\" value=\"6\"/>")) },
        { "an attribute a state does not have",
          stateBlob::make (std::string (stateBlob::declaration) + "<Farrow device=\"Farrow-00A1F3\" colour=\"red\">"
                           "<PARAM id=\"enabled\" value=\"1.0\"/></Farrow>") },
        { "a document type with entities",
          stateBlob::make (std::string (stateBlob::declaration)
                           + "<!DOCTYPE Farrow [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
                             "<Farrow device=\"&b;\"><PARAM id=\"enabled\" value=\"1.0\"/></Farrow>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Re-established before each case, so a partial restore by one case cannot pass as
        // unchanged in the next.
        setKnownState();
        restore (c.blob);
        expectKnownStateUnchanged();
    }

    // A null pointer with a size of 0, as a host may pass for an empty chunk.
    setKnownState();
    processor->setStateInformation (nullptr, 0);
    expectKnownStateUnchanged();
}

TEST_F (ReturnState, RestoreWhileRenderingOfflineLeavesTheNetworkSideOff)
{
    // A block run while rendering offline leaves the network side off.
    processor->setNonRealtime (true);
    runBlock (2, 64);
    ASSERT_FALSE (active());

    // The restore switches enabled on, yet the network side stays off while rendering offline.
    restore (stateBlob::make (farrowDocument));
    EXPECT_EQ (rawValue ("enabled"), 1.0f);
    EXPECT_FALSE (active());
}

TEST_F (ReturnState, OnlyAChangedDeviceChoiceDisturbsTheConnection)
{
    processor->transport.messageSide().setDevice ("Farrow-00A1F3");
    const auto generation = TransportProbe::network (processor->transport).selectionGeneration.load();

    // The document names the device already chosen, so the restore leaves the generation where it
    // was.
    restore (stateBlob::make (farrowDocument));
    EXPECT_EQ (TransportProbe::network (processor->transport).selectionGeneration.load(), generation);

    // Two changes follow, this setDevice and the restore back to Farrow-00A1F3, so the generation
    // rises by 2.
    processor->transport.messageSide().setDevice ("Farrow-ABCDEF");
    restore (stateBlob::make (farrowDocument));
    EXPECT_EQ (TransportProbe::network (processor->transport).selectionGeneration.load(), generation + 2);
    EXPECT_EQ (processor->transport.messageSide().getDeviceName(), juce::String ("Farrow-00A1F3"));
}

TEST_F (ReturnState, AValueThatIsNoFiniteNumberIsIgnoredAndTheRestIsRestored)
{
    // Values that cannot land as a finite float: NaN and infinities, magnitudes beyond float range
    // such as 1e99 and -3.4e39, and text that is no plain decimal number, such as "", "3.5x" and
    // "0x10".
    for (const auto* value : { "nan", "NaN", "inf", "-inf", "1e99", "-3.4e39", "abc", "", "3.5x", "0x10",
                               "-02.3000e+380009536743", "1e2147483648" })
    {
        SCOPED_TRACE (value);
        setKnownState();
        restore (stateBlob::make (documentWithGain (std::string ("<PARAM id=\"gain\" value=\"") + value + "\"/>")));

        // gain keeps setKnownState's -12 while enabled and the device come from the same document,
        // so one bad value does not reject the whole state.
        EXPECT_EQ (rawValue ("gain"), -12.0f) << "the gain keeps its value";
        EXPECT_TRUE (std::isfinite (processor->parameters.getParameter ("gain")->getValue()));
        EXPECT_EQ (rawValue ("enabled"), 1.0f);
        EXPECT_EQ (processor->transport.messageSide().getDeviceName(), juce::String ("Farrow-00A1F3"));
        EXPECT_EQ (savedValue (*processor, "gain").getFloatValue(), -12.0f) << "and saves it";
    }
}

TEST_F (ReturnState, ASaveAfterARestoreWritesWhatIsInEffect)
{
    struct Case
    {
        const char* what;
        std::string gainElement;
        float gainInEffect;
    };

    // 3.14159 is expected to read back as 3.1 and 40 as 12, the upper end of gain's range. Without
    // a usable entry gain keeps -12, and of two gain entries the first one, -3, is used.
    const Case cases[] = {
        { "a value between two steps snaps", "<PARAM id=\"gain\" value=\"3.14159\"/>", 3.1f },
        { "a value beyond the range is clamped", "<PARAM id=\"gain\" value=\"40\"/>", 12.0f },
        { "a missing entry keeps and saves the value", "", -12.0f },
        { "an entry without a value keeps it", "<PARAM id=\"gain\"/>", -12.0f },
        { "another element is no parameter", "<Other/>", -12.0f },
        { "the first of two entries counts",
          "<PARAM id=\"gain\" value=\"-3\"/><PARAM id=\"gain\" value=\"6\"/>", -3.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setKnownState();
        restore (stateBlob::make (documentWithGain (c.gainElement)));

        EXPECT_NEAR (rawValue ("gain"), c.gainInEffect, 1e-4f);
        // The saved gain equals the live value exactly, so a save writes what is in effect rather
        // than the text the document held.
        EXPECT_EQ (savedValue (*processor, "gain").getFloatValue(), rawValue ("gain"));
        EXPECT_EQ (savedValue (*processor, "enabled"), juce::String ("1.0"));
    }

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    const std::string text (static_cast<const char*> (saved.getData()), saved.getSize());
    EXPECT_EQ (text.find ("Other"), std::string::npos) << "nothing but parameters is carried over";
}

TEST_F (ReturnState, ARestoredSwitchIsExactlyOnOrOffWhateverTheHostSetBefore)
{
    auto* enabled = processor->parameters.getParameter ("enabled");

    for (const float restored : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (restored);
        // Sets an in-between normalised value, 0.7 or 0.3, which the restore must replace with
        // exactly 1 or 0.
        enabled->setValueNotifyingHost (restored > 0.5f ? 0.7f : 0.3f); // a host between the two

        const auto document = std::string (stateBlob::declaration) + "<Farrow device=\"\"><PARAM id=\"enabled\" value=\""
                            + (restored > 0.5f ? "1.0" : "0.0") + "\"/><PARAM id=\"gain\" value=\"0.0\"/></Farrow>";
        restore (stateBlob::make (document));

        EXPECT_EQ (enabled->getValue(), restored);
        EXPECT_EQ (rawValue ("enabled"), restored);
        // The network switch follows the restored value and is on only for 1.
        EXPECT_EQ (active(), restored > 0.5f);
    }
}
