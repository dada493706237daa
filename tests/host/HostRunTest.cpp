#include "HostRun.h"

#include "TestNetwork.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

// The console host driving the real plug-in bundles. Each case runs inside a test network of
// its own (a loaded plug-in starts discovery at once); no device answers there.
namespace
{
using hosttest::fieldsOf;
using hosttest::HostResult;
using hosttest::runHost;

class HostRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testnet::requireTestNetwork();
        // The host sees a display only where a case gives it one (xvfb-run), never a desktop
        // that the machine running the tests happens to have.
        unsetenv ("DISPLAY");
    }

    static juce::String path (const juce::File& f) { return f.getFullPathName(); }

    hosttest::ScratchFolder scratch;
};

std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    auto reader = openWav (file);
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}

// Noise with the values a pass-through most easily spoils: signed zero, a denormal, values
// beyond full scale.
void writeTestInput (const juce::File& file, int channels, int frames)
{
    juce::AudioBuffer<float> b (channels, frames);
    juce::Random random (1234);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    const float special[] = { 0.0f, -0.0f, 1.0e-40f, -1.0e-40f, 1.5f, -2.0f, 1.0f, -1.0f };
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < 8; ++i)
            b.setSample (c, 100 + i, special[i]);

    juce::WavAudioFormat wav;
    auto* stream = file.createOutputStream().release();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, 48000.0, (unsigned) channels, 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (b, 0, frames));
}

::testing::AssertionResult ranCleanly (const HostResult& r)
{
    if (r.finished && r.exitCode == 0 && r.lines.contains ("exit code=0"))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "exit " << r.exitCode << "\n" << r.output;
}
} // namespace

TEST_F (HostRun, DescribesBothBundles)
{
    struct Expected
    {
        juce::File bundle;
        const char* name;
        const char* subcategories;
        const char* tail;
    };
    const Expected bundles[] = {
        { hosttest::returnBundle(), "Farrow Return", "Fx|Generator|Network", "inf" },
        { hosttest::sendBundle(), "Farrow Send", "Fx|Network", "0.000000" },
    };

    for (const auto& e : bundles)
    {
        SCOPED_TRACE (e.name);
        const auto r = runHost ({ path (e.bundle), "--describe" });
        ASSERT_TRUE (ranCleanly (r));

        EXPECT_NE (r.find ("plugin", { { "name", e.name }, { "vendor", "Brindell" }, { "version", "0.1.0" },
                                       { "category", e.subcategories } }),
                   "")
            << r.output;
        EXPECT_NE (r.find ("factory", { { "vendor", "Brindell" }, { "flags", "16" }, { "classes", "3" } }), "");
        const char* categories[] = { "Audio Module Class", "Component Controller Class", "Plugin Compatibility Class" };
        for (int i = 0; i < 3; ++i)
            EXPECT_NE (r.find ("class", { { "index", juce::String (i) }, { "category", categories[i] },
                                          { "name", e.name }, { "vendor", "Brindell" }, { "version", "0.1.0" },
                                          { "sdk", "VST 3.7.12" },
                                          { "subcategories", i < 2 ? e.subcategories : "" } }),
                       "")
                << categories[i];
        EXPECT_NE (r.find ("processor", { { "tail", e.tail }, { "midi-in", "0" }, { "midi-out", "0" },
                                          { "editor", "1" } }),
                   "");

        EXPECT_NE (r.find ("bus", { { "direction", "input" }, { "name", "Input" }, { "layout", "stereo" } }), "");
        EXPECT_NE (r.find ("bus", { { "direction", "output" }, { "name", "Output" }, { "layout", "stereo" } }), "");

        // Of the speaker arrangements, exactly mono/mono and stereo/stereo are accepted.
        juce::StringArray accepted;
        for (const auto& line : r.linesStartingWith ("layout"))
        {
            auto f = fieldsOf (line);
            if (f["kind"] == "arrangement" && f["accepted"] == "1")
                accepted.add (f["in"] + "/" + f["out"]);
        }
        EXPECT_EQ (accepted.joinIntoString (" "), "mono/mono stereo/stereo");

        EXPECT_NE (r.find ("param", { { "id", juce::String (537889601) }, { "name", "Network enabled" },
                                      { "min", "Off" }, { "max", "On" }, { "default-text", "On" } }),
                   "");
        EXPECT_NE (r.find ("param", { { "id", juce::String (3165055) }, { "name", "Network gain (dB)" },
                                      { "min", "-60.0" }, { "max", "12.0" }, { "default-text", "0.0" } }),
                   "");
    }
}

TEST_F (HostRun, StateRoundTripsThroughAFile)
{
    struct Case
    {
        juce::File saveWith;
        juce::File loadInto;
    };
    const Case cases[] = {
        { hosttest::returnBundle(), hosttest::returnBundle() },
        { hosttest::sendBundle(), hosttest::sendBundle() },
        { hosttest::sendBundle(), hosttest::returnBundle() }, // the builds read each other's state
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.saveWith.getFileName() + " -> " + c.loadInto.getFileName());
        const auto file = scratch.folder.getNonexistentChildFile ("saved", ".state", false);

        const auto saved = runHost ({ path (c.saveWith), "--set", "gain=-6", "--set", "enabled=0", "--save-state", path (file) });
        ASSERT_TRUE (ranCleanly (saved));
        ASSERT_TRUE (file.existsAsFile());

        // A fresh instance starts from the defaults; the restored one shows the saved values.
        const auto fresh = runHost ({ path (c.loadInto) });
        ASSERT_TRUE (ranCleanly (fresh));
        EXPECT_NE (fresh.find ("final", { { "name", "Network gain (dB)" }, { "text", "0.0" } }), "");

        const auto loaded = runHost ({ path (c.loadInto), "--load-state", path (file) });
        ASSERT_TRUE (ranCleanly (loaded));
        EXPECT_NE (loaded.find ("final", { { "name", "Network gain (dB)" }, { "text", "-6.0" } }), "") << loaded.output;
        EXPECT_NE (loaded.find ("final", { { "name", "Network enabled" }, { "text", "Off" } }), "") << loaded.output;
    }
}

TEST_F (HostRun, ParameterChangesAtATimeReachThePlugin)
{
    // Blocks of 480 at 48 kHz: 0.25 s is the start of block 25.
    const auto r = runHost ({ path (hosttest::returnBundle()), "--block", "480", "--blocks", "40", "--set", "gain=-12.5",
                              "--set-at", "0.25:enabled=0" });
    ASSERT_TRUE (ranCleanly (r));
    EXPECT_NE (r.find ("set", { { "key", "gain" }, { "text", "-12.5" } }), "") << r.output;
    EXPECT_NE (r.find ("set-at", { { "key", "enabled" }, { "block", "25" } }), "") << r.output;
    EXPECT_NE (r.find ("final", { { "name", "Network enabled" }, { "text", "Off" } }), "");
    EXPECT_NE (r.find ("final", { { "name", "Network gain (dB)" }, { "text", "-12.5" } }), "");
    EXPECT_NE (r.find ("run", { { "blocks", "40" }, { "frames", "19200" } }), "");
}

TEST_F (HostRun, FarrowSendPassesItsInputThroughBitForBit)
{
    struct Case
    {
        const char* what;
        juce::StringArray extra;
        int channels;
    };
    const Case cases[] = {
        { "stereo", {}, 2 },
        { "odd block size", { "--block", "333" }, 2 },
        { "mono layout", { "--layout", "mono" }, 1 },
        { "bypassed", { "--bypass" }, 2 },
        { "offline", { "--offline" }, 2 },
        { "disabled", { "--set", "enabled=0" }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto in = scratch.folder.getNonexistentChildFile ("in", ".wav", false);
        const auto out = scratch.folder.getNonexistentChildFile ("out", ".wav", false);
        writeTestInput (in, c.channels, 12000);

        juce::StringArray args { path (hosttest::sendBundle()), "--input-wav", path (in), "--seconds", "0.25",
                                 "--output-wav", path (out), "--set", "gain=+12" };
        args.addArray (c.extra);
        const auto r = runHost (args);
        ASSERT_TRUE (ranCleanly (r));

        const auto input = readWav (in);
        const auto output = readWav (out);
        ASSERT_EQ (output.getNumChannels(), c.channels);
        ASSERT_GE (output.getNumSamples(), 12000);
        for (int ch = 0; ch < c.channels; ++ch)
        {
            int differences = 0, first = -1;
            for (int i = 0; i < 12000; ++i)
            {
                const float a = input.getSample (ch, i), b = output.getSample (ch, i);
                if (std::memcmp (&a, &b, sizeof (float)) != 0 && differences++ == 0)
                    first = i;
            }
            EXPECT_EQ (differences, 0) << "channel " << ch << ", first at sample " << first;
            // After the input file ends the track is silent.
            EXPECT_EQ (output.getMagnitude (ch, 12000, output.getNumSamples() - 12000), 0.0f);
        }
        // --bypass goes through the plug-in's own bypass parameter, as a host's bypass does.
        EXPECT_NE (r.find ("final", { { "name", "Bypass" }, { "text", c.extra.contains ("--bypass") ? "On" : "Off" } }), "");
    }
}

TEST_F (HostRun, ReportsWhatCannotBeDone)
{
    struct Case
    {
        const char* what;
        juce::StringArray args;
        int exitCode;
        const char* message;
    };
    const auto bundle = path (hosttest::returnBundle());
    const Case cases[] = {
        { "unknown parameter", { bundle, "--set", "volume=3" }, 1, "no parameter matches \"volume\"" },
        { "missing bundle", { path (scratch.folder.getChildFile ("None.vst3")), "--describe" }, 1, "is not a .vst3 bundle" },
        { "missing state file", { bundle, "--load-state", path (scratch.folder.getChildFile ("none.state")) }, 1, "does not exist" },
        { "unwritable output", { bundle, "--blocks", "1", "--output-wav", path (scratch.folder.getChildFile ("no/dir/o.wav")) }, 1, "cannot create" },
        { "editor without a display", { bundle, "--editor-screenshot", path (scratch.folder.getChildFile ("e.png")) }, 1, "editor:" },
        { "bad command line", { bundle, "--block", "0" }, 2, "--block takes" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto r = runHost (c.args);
        EXPECT_TRUE (r.finished) << r.output;
        EXPECT_EQ (r.exitCode, c.exitCode) << r.output;
        EXPECT_TRUE (r.output.contains (c.message)) << r.output;
    }
}

TEST_F (HostRun, EditorScreenshotShowsThePluginsWindow)
{
    if (! hosttest::haveVirtualDisplay())
        GTEST_SKIP() << "xvfb-run is not installed (scripts/setup-deps.sh installs it)";

    // Kept in the build folder, so that anyone can look at what a user sees.
    const auto pictures = juce::File (juce::String::fromUTF8 (FARROW_HOST_TEST_OUTPUT_DIR));
    pictures.createDirectory();

    for (const auto& bundle : { hosttest::returnBundle(), hosttest::sendBundle() })
    {
        SCOPED_TRACE (bundle.getFileName());
        const auto png = scratch.folder.getChildFile (bundle.getFileNameWithoutExtension() + " window.png");
        const auto r = hosttest::runHostWithDisplay ({ path (bundle), "--editor-screenshot", path (png) });
        png.copyFileTo (pictures.getChildFile (png.getFileName()));
        ASSERT_TRUE (ranCleanly (r));
        EXPECT_NE (r.find ("screenshot", { { "width", "620" }, { "height", "310" } }), "") << r.output;

        const auto image = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (image.isValid());
        ASSERT_EQ (image.getWidth(), 620);
        ASSERT_EQ (image.getHeight(), 310);
        // The editor's own painting, read back from the screen: the accent bar along the top
        // and the background below the last row of controls. A window that the plug-in never
        // drew into would be black here.
        EXPECT_EQ (image.getPixelAt (310, 1).getARGB(), 0xff45cbb7u);
        EXPECT_EQ (image.getPixelAt (5, 300).getARGB(), 0xff192129u);
        EXPECT_EQ (image.getPixelAt (615, 300).getARGB(), 0xff192129u);
    }
}

TEST_F (HostRun, TwoPluginsSideBySideShowTheirWindowsWhileTheyRun)
{
    if (! hosttest::haveVirtualDisplay())
        GTEST_SKIP() << "xvfb-run is not installed (scripts/setup-deps.sh installs it)";

    const auto sendPng = scratch.folder.getChildFile ("send.png");
    const auto returnPng = scratch.folder.getChildFile ("return.png");
    const auto r = hosttest::runHostWithDisplay ({ path (hosttest::sendBundle()), "--realtime", "--seconds", "2",
                                                   "--editor-screenshot", path (sendPng), "--screenshot-at", "1",
                                                   "--and", path (hosttest::returnBundle()),
                                                   "--editor-screenshot", path (returnPng), "--screenshot-at", "1" });
    ASSERT_TRUE (r.finished && r.exitCode == 0) << r.output;

    // Every line says which plug-in it is about; each one ran the whole run.
    for (const auto& line : r.lines)
        EXPECT_TRUE (line.isEmpty() || line.startsWith ("error") || fieldsOf (line).count ("plugin") == 1) << line;
    EXPECT_NE (r.find ("loaded", { { "name", "Farrow Send" }, { "plugin", "1" } }), "") << r.output;
    EXPECT_NE (r.find ("loaded", { { "name", "Farrow Return" }, { "plugin", "2" } }), "") << r.output;
    for (const auto* plugin : { "1", "2" })
    {
        SCOPED_TRACE (plugin);
        EXPECT_NE (r.find ("run", { { "blocks", "188" }, { "plugin", plugin } }), "") << r.output;
        EXPECT_NE (r.find ("exit", { { "code", "0" }, { "plugin", plugin } }), "") << r.output;

        // With no device on the network both search, and nothing is counted. The lines are
        // read off the screen, so this also proves the reader on the plug-in's own drawing.
        for (const auto* when : { "picture", "end" })
        {
            const auto window = fieldsOf (r.find ("window", { { "when", when }, { "plugin", plugin } }));
            ASSERT_EQ (window.count ("read"), 1u) << r.output;
            EXPECT_EQ (window.at ("read"), "1");
            EXPECT_TRUE (window.at ("status").matchesWildcard ("Searching on * IPv4 interface(s)", false))
                << window.at ("status");
            EXPECT_EQ (window.at ("counters"), "TX 0   RX 0   Lost 0   Drop 0   Under 0   Trim 0   IO 0");
        }
    }

    // Two windows, each with its own title: neither picture shows the other window.
    const auto send = juce::ImageFileFormat::loadFrom (sendPng);
    const auto ret = juce::ImageFileFormat::loadFrom (returnPng);
    ASSERT_TRUE (send.isValid() && ret.isValid());
    EXPECT_EQ (send.getPixelAt (5, 300).getARGB(), 0xff192129u);
    EXPECT_EQ (ret.getPixelAt (5, 300).getARGB(), 0xff192129u);
    bool titlesDiffer = false;
    for (int x = 20; x < 300 && ! titlesDiffer; ++x)
        for (int y = 20; y < 56 && ! titlesDiffer; ++y)
            titlesDiffer = send.getPixelAt (x, y) != ret.getPixelAt (x, y);
    EXPECT_TRUE (titlesDiffer);
}
