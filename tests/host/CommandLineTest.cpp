/*
 * Checks host::parseCommandLine on argument lists split by "--and". Later sections inherit the
 * run-wide options of the first, and a single section parses as before. Each refused shape yields
 * an error and no plug-ins. The helper parse copies the literal arguments into a
 * juce::StringArray, the form the parser takes.
 */
#include "HostOptions.h"

#include <gtest/gtest.h>

// Several plug-ins on one command line: sections split at "--and", the run-wide options of the
// first section holding for all.
namespace
{
host::CommandLine parse (std::initializer_list<const char*> args)
{
    juce::StringArray a;
    for (const auto* s : args)
        a.add (s);
    return host::parseCommandLine (a);
}
} // namespace

TEST (CommandLine, LaterSectionsTakeTheRunWideOptionsOfTheFirst)
{
    // The send section carries the run-wide rate, block size, duration and realtime flag; tone,
    // output file and screenshot options belong to their own section only.
    const auto r = parse ({ "send.vst3", "--rate", "44100", "--block", "256", "--seconds", "3", "--realtime",
                            "--tone", "440,-12", "--editor-screenshot", "s.png", "--screenshot-at", "2",
                            "--and", "return.vst3", "--output-wav", "r.wav", "--editor-screenshot", "r.png",
                            "--screenshot-at", "2.5" });
    ASSERT_EQ (r.error, "");
    ASSERT_EQ (r.plugins.size(), 2u);
    const auto& send = r.plugins[0];
    const auto& ret = r.plugins[1];
    EXPECT_EQ (send.bundlePath, "send.vst3");
    EXPECT_EQ (ret.bundlePath, "return.vst3");
    EXPECT_TRUE (send.tone.has_value());
    EXPECT_FALSE (ret.tone.has_value());
    EXPECT_EQ (ret.outputWav, "r.wav");
    EXPECT_EQ (ret.sampleRate, 44100.0);
    EXPECT_EQ (ret.blockSize, 256);
    EXPECT_TRUE (ret.realtime);
    EXPECT_EQ (ret.blockCount(), send.blockCount());
    // 2.5 s is accepted for the second plug-in because the shared --seconds 3 outlasts it.
    EXPECT_EQ (ret.screenshotAt, 2.5);
}

TEST (CommandLine, OneSectionIsTheSingleBundleCommandLine)
{
    const auto r = parse ({ "p.vst3", "--describe" });
    ASSERT_EQ (r.error, "");
    ASSERT_EQ (r.plugins.size(), 1u);
    EXPECT_TRUE (r.plugins[0].describe);
}

TEST (CommandLine, RefusesWhatCannotRun)
{
    struct Case
    {
        const char* what;
        std::initializer_list<const char*> args;
        const char* message;
    };
    // Each case names what is refused, gives the arguments and gives a fragment of the expected
    // error; errors of a later section start with its number, as "plug-in 2: ".
    const Case cases[] = {
        { "run-wide option in a later section", { "a.vst3", "--seconds", "1", "--and", "b.vst3", "--rate", "44100" },
          "plug-in 2: --rate holds for every plug-in" },
        { "a flag in a later section", { "a.vst3", "--and", "b.vst3", "--realtime" }, "plug-in 2: --realtime" },
        { "describe with two", { "a.vst3", "--describe", "--and", "b.vst3" }, "--describe takes one plug-in" },
        { "empty section", { "a.vst3", "--and" }, "plug-in 2: no plug-in bundle given" },
        { "error named by section", { "a.vst3", "--and", "b.vst3", "--tone", "x" }, "plug-in 2: --tone takes" },
        { "picture without a picture file", { "a.vst3", "--seconds", "3", "--screenshot-at", "1" },
          "--screenshot-at needs --editor-screenshot" },
        { "picture after the run", { "a.vst3", "--seconds", "3", "--editor-screenshot", "a.png", "--screenshot-at", "3.5" },
          "--screenshot-at needs --seconds or --blocks that last longer" },
        { "picture in a later section after the shared run",
          { "a.vst3", "--seconds", "2", "--and", "b.vst3", "--editor-screenshot", "b.png", "--screenshot-at", "2.5" },
          "plug-in 2: --screenshot-at needs" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto r = parse (c.args);
        // The fragment may be the whole start of the error or part of a longer message, as in the
        // --screenshot-at cases.
        EXPECT_TRUE (r.error.startsWith (c.message) || r.error.contains (c.message)) << r.error;
        // A refused command line returns no plug-ins at all, not the sections before the bad one.
        EXPECT_TRUE (r.plugins.empty());
    }
}
