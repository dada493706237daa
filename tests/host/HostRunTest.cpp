#include "BundlePaths.h"
#include "HostProcess.h"
#include "ScratchDirectory.h"
#include "TestNetwork.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// The console host driving the real plug-in bundles. Each case runs inside a test network of
// its own (a loaded plug-in starts discovery at once); no device answers there. What the bundles
// do with audio, and with a device, is tested in tests/bundle_e2e.
namespace
{
class HostRun : public ::testing::Test
{
protected:
    void SetUp() override { testnet::requireTestNetwork(); }

    ScratchDirectory scratch;
};

::testing::AssertionResult ranCleanly (HostProcess& host)
{
    const auto status = host.waitForExit();
    if (status == 0 && ! host.find ("exit", { { "code", "0" } }).empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "exit " << (status ? std::to_string (*status) : "none") << "\n"
                                         << host.transcript();
}
} // namespace

TEST_F (HostRun, DescribesBothBundles)
{
    struct Expected
    {
        std::string bundle;
        const char* name;
        const char* subcategories;
        const char* tail;
    };
    const Expected expected[] = {
        { bundles::receive(), "Farrow Return", "Fx|Generator|Network", "inf" },
        { bundles::send(), "Farrow Send", "Fx|Network", "0.000000" },
    };

    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.name);
        HostProcess host ({ e.bundle, "--describe" });
        ASSERT_TRUE (ranCleanly (host));

        EXPECT_NE (host.find ("plugin", { { "name", e.name }, { "vendor", "Brindell" }, { "version", "0.1.0" },
                                          { "category", e.subcategories } }),
                   "")
            << host.transcript();
        EXPECT_NE (host.find ("factory", { { "vendor", "Brindell" }, { "flags", "16" }, { "classes", "3" } }), "");
        const char* categories[] = { "Audio Module Class", "Component Controller Class", "Plugin Compatibility Class" };
        for (int i = 0; i < 3; ++i)
            EXPECT_NE (host.find ("class", { { "index", std::to_string (i) }, { "category", categories[i] },
                                             { "name", e.name }, { "vendor", "Brindell" }, { "version", "0.1.0" },
                                             { "sdk", "VST 3.7.12" },
                                             { "subcategories", i < 2 ? e.subcategories : "" } }),
                       "")
                << categories[i];
        EXPECT_NE (host.find ("processor", { { "tail", e.tail }, { "midi-in", "0" }, { "midi-out", "0" },
                                             { "editor", "1" } }),
                   "");

        EXPECT_NE (host.find ("bus", { { "direction", "input" }, { "name", "Input" }, { "layout", "stereo" } }), "");
        EXPECT_NE (host.find ("bus", { { "direction", "output" }, { "name", "Output" }, { "layout", "stereo" } }), "");

        // Of the speaker arrangements, exactly mono/mono and stereo/stereo are accepted.
        std::string accepted;
        for (const auto& line : host.linesOf ("layout"))
        {
            auto f = line.fields();
            if (f["kind"] == "arrangement" && f["accepted"] == "1")
                accepted += (accepted.empty() ? "" : " ") + f["in"] + "/" + f["out"];
        }
        EXPECT_EQ (accepted, "mono/mono stereo/stereo");

        EXPECT_NE (host.find ("param", { { "id", "537889601" }, { "name", "Network enabled" },
                                         { "min", "Off" }, { "max", "On" }, { "default-text", "On" } }),
                   "");
        EXPECT_NE (host.find ("param", { { "id", "3165055" }, { "name", "Network gain (dB)" },
                                         { "min", "-60.0" }, { "max", "12.0" }, { "default-text", "0.0" } }),
                   "");
    }
}

TEST_F (HostRun, StateRoundTripsThroughAFile)
{
    struct Case
    {
        std::string saveWith;
        std::string loadInto;
    };
    const Case cases[] = {
        { bundles::receive(), bundles::receive() },
        { bundles::send(), bundles::send() },
        { bundles::send(), bundles::receive() }, // the builds read each other's state
    };

    int number = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.saveWith + " -> " + c.loadInto);
        const auto file = scratch.file ("saved" + std::to_string (number++) + ".state");

        HostProcess saved ({ c.saveWith, "--set", "gain=-6", "--set", "enabled=0", "--save-state", file });
        ASSERT_TRUE (ranCleanly (saved));
        ASSERT_TRUE (std::filesystem::is_regular_file (file));

        // A fresh instance starts from the defaults; the restored one shows the saved values.
        HostProcess fresh ({ c.loadInto });
        ASSERT_TRUE (ranCleanly (fresh));
        EXPECT_NE (fresh.find ("final", { { "name", "Network gain (dB)" }, { "text", "0.0" } }), "");

        HostProcess loaded ({ c.loadInto, "--load-state", file });
        ASSERT_TRUE (ranCleanly (loaded));
        EXPECT_NE (loaded.find ("final", { { "name", "Network gain (dB)" }, { "text", "-6.0" } }), "") << loaded.transcript();
        EXPECT_NE (loaded.find ("final", { { "name", "Network enabled" }, { "text", "Off" } }), "") << loaded.transcript();
    }
}

TEST_F (HostRun, ParameterChangesAtATimeReachThePlugin)
{
    // Blocks of 480 at 48 kHz: 0.25 s is the start of block 25.
    HostProcess host ({ bundles::receive(), "--block", "480", "--blocks", "40", "--set", "gain=-12.5",
                        "--set-at", "0.25:enabled=0" });
    ASSERT_TRUE (ranCleanly (host));
    EXPECT_NE (host.find ("set", { { "key", "gain" }, { "text", "-12.5" } }), "") << host.transcript();
    EXPECT_NE (host.find ("set-at", { { "key", "enabled" }, { "block", "25" } }), "") << host.transcript();
    EXPECT_NE (host.find ("final", { { "name", "Network enabled" }, { "text", "Off" } }), "");
    EXPECT_NE (host.find ("final", { { "name", "Network gain (dB)" }, { "text", "-12.5" } }), "");
    EXPECT_NE (host.find ("run", { { "blocks", "40" }, { "frames", "19200" } }), "");
}

TEST_F (HostRun, ReportsWhatCannotBeDone)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    const auto bundle = bundles::receive();
    const Case cases[] = {
        { "unknown parameter", { bundle, "--set", "volume=3" }, 1, "no parameter matches \"volume\"" },
        { "missing bundle", { scratch.file ("None.vst3"), "--describe" }, 1, "is not a .vst3 bundle" },
        { "missing state file", { bundle, "--load-state", scratch.file ("none.state") }, 1, "does not exist" },
        { "unwritable output", { bundle, "--blocks", "1", "--output-wav", scratch.file ("no/dir/o.wav") }, 1, "cannot create" },
        { "editor without a display", { bundle, "--editor-screenshot", scratch.file ("e.png") }, 1, "editor:" },
        { "bad command line", { bundle, "--block", "0" }, 2, "--block takes" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HostProcess host (c.args);
        EXPECT_EQ (host.waitForExit(), c.exitCode) << host.transcript();
        EXPECT_NE (host.transcript().find (c.message), std::string::npos) << host.transcript();
    }
}

TEST_F (HostRun, EditorScreenshotShowsThePluginsWindow)
{
    if (! haveVirtualDisplay())
        GTEST_SKIP() << "xvfb-run is not installed (scripts/setup-deps.sh installs it)";

    // Kept in the build folder, so that anyone can look at what a user sees.
    const std::filesystem::path pictures (FARROW_HOST_TEST_OUTPUT_DIR);
    std::filesystem::create_directories (pictures);

    for (const auto& [bundle, name] : { std::pair { bundles::receive(), "Farrow Return" },
                                        std::pair { bundles::send(), "Farrow Send" } })
    {
        SCOPED_TRACE (name);
        const auto png = scratch.file (std::string (name) + " window.png");
        HostProcess host ({ bundle, "--editor-screenshot", png }, HostProcess::Display::virtualScreen);
        const bool clean = ranCleanly (host);
        std::error_code ignored;
        std::filesystem::copy_file (png, pictures / (std::string (name) + " window.png"),
                                    std::filesystem::copy_options::overwrite_existing, ignored);
        ASSERT_TRUE (clean) << host.transcript();
        EXPECT_NE (host.find ("screenshot", { { "width", "620" }, { "height", "310" } }), "") << host.transcript();

        const auto image = juce::ImageFileFormat::loadFrom (juce::File (png));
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
    if (! haveVirtualDisplay())
        GTEST_SKIP() << "xvfb-run is not installed (scripts/setup-deps.sh installs it)";
#if defined(__has_feature)
 #if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
    // Two plug-ins' copies of the framework in one process are more than the sanitizers' own
    // bookkeeping takes: ThreadSanitizer's lock-order checks fail an internal check, and
    // LeakSanitizer's tracer crashes when the host exits (the run itself passes, in about ten
    // seconds). The release and debug kinds run it.
    GTEST_SKIP() << "not in the sanitizer kinds (two copies of the framework in one process)";
 #endif
#endif

    const auto sendPng = scratch.file ("send.png");
    const auto returnPng = scratch.file ("return.png");
    HostProcess host ({ bundles::send(), "--realtime", "--seconds", "2",
                        "--editor-screenshot", sendPng, "--screenshot-at", "1",
                        "--and", bundles::receive(),
                        "--editor-screenshot", returnPng, "--screenshot-at", "1" },
                      HostProcess::Display::virtualScreen);
    ASSERT_EQ (host.waitForExit(), 0) << host.transcript();

    // Every line says which plug-in it is about; each one ran the whole run.
    for (const auto& line : host.lines())
        EXPECT_TRUE (line.text.empty() || line.word() == "error" || line.fields().count ("plugin") == 1) << line.text;
    EXPECT_NE (host.find ("loaded", { { "name", "Farrow Send" }, { "plugin", "1" } }), "") << host.transcript();
    EXPECT_NE (host.find ("loaded", { { "name", "Farrow Return" }, { "plugin", "2" } }), "") << host.transcript();
    for (const auto* plugin : { "1", "2" })
    {
        SCOPED_TRACE (plugin);
        EXPECT_NE (host.find ("run", { { "blocks", "188" }, { "plugin", plugin } }), "") << host.transcript();
        EXPECT_NE (host.find ("exit", { { "code", "0" }, { "plugin", plugin } }), "") << host.transcript();

        // With no device on the network both search, and nothing is counted. The lines are
        // read off the screen, so this also proves the reader on the plug-in's own drawing.
        for (const auto* when : { "picture", "end" })
        {
            HostLine window;
            window.text = host.find ("window", { { "when", when }, { "plugin", plugin } });
            const auto fields = window.fields();
            ASSERT_EQ (fields.count ("read"), 1u) << host.transcript();
            EXPECT_EQ (fields.at ("read"), "1");
            EXPECT_TRUE (juce::String (fields.at ("status")).matchesWildcard ("Searching on * IPv4 interface(s)", false))
                << fields.at ("status");
            EXPECT_EQ (fields.at ("counters"), "TX 0   RX 0   Lost 0   Drop 0   Under 0   Trim 0   IO 0");
        }
    }

    // Two windows, each with its own title: neither picture shows the other window.
    const auto send = juce::ImageFileFormat::loadFrom (juce::File (sendPng));
    const auto ret = juce::ImageFileFormat::loadFrom (juce::File (returnPng));
    ASSERT_TRUE (send.isValid() && ret.isValid());
    EXPECT_EQ (send.getPixelAt (5, 300).getARGB(), 0xff192129u);
    EXPECT_EQ (ret.getPixelAt (5, 300).getARGB(), 0xff192129u);
    bool titlesDiffer = false;
    for (int x = 20; x < 300 && ! titlesDiffer; ++x)
        for (int y = 20; y < 56 && ! titlesDiffer; ++y)
            titlesDiffer = send.getPixelAt (x, y) != ret.getPixelAt (x, y);
    EXPECT_TRUE (titlesDiffer);
}
