/*
 * Checks that parseHostOptions turns a command line into options and a list of parameter changes
 * in order, returns a non-empty error for every command line it cannot run, and accepts --help
 * without a bundle. It also checks the block counts derived from seconds, rate and block size,
 * where a partial block counts as a whole one.
 */
#include "HostOptions.h"

#include <gtest/gtest.h>

namespace
{
// Copies the literals into a juce::StringArray so that each test can write its command line as one
// braced list.
host::ParseResult parse (std::initializer_list<const char*> args)
{
    juce::StringArray a;
    for (const auto* s : args)
        a.add (s);
    return host::parseHostOptions (a);
}
} // namespace

TEST (HostOptions, ReadsAFullScenario)
{
    const auto r = parse ({ "Farrow Send.vst3", "--layout", "mono", "--rate", "44100", "--block", "333",
                            "--seconds", "2.5", "--realtime", "--tone", "997,-12", "--output-wav", "out.wav",
                            "--output-format", "int24", "--set", "gain=-6", "--set-at", "1.5:enabled=0",
                            "--bypass", "--offline", "--load-state", "in.state", "--save-state", "out.state",
                            "--status-every-ms", "100", "--editor-screenshot", "e.png", "--describe" });
    ASSERT_EQ (r.error, "");
    const auto& o = r.options;
    EXPECT_EQ (o.bundlePath, "Farrow Send.vst3");
    EXPECT_EQ (o.layout, "mono");
    EXPECT_EQ (o.sampleRate, 44100.0);
    EXPECT_EQ (o.blockSize, 333);
    EXPECT_TRUE (o.realtime && o.bypass && o.offline && o.describe);
    ASSERT_TRUE (o.tone.has_value());
    EXPECT_EQ (o.tone->frequencyHz, 997.0);
    EXPECT_EQ (o.tone->levelDbfs, -12.0);
    EXPECT_EQ (o.outputWav, "out.wav");
    EXPECT_EQ (o.outputFormat, host::OutputSampleFormat::int24);
    EXPECT_EQ (o.loadState, "in.state");
    EXPECT_EQ (o.saveState, "out.state");
    EXPECT_EQ (o.statusEveryMs, 100);
    EXPECT_EQ (o.editorScreenshot, "e.png");

    // The --set change comes first and the --set-at change second, in the order given; the one
    // given no time is expected to carry a negative atSeconds, while the timed one keeps its 1.5.
    ASSERT_EQ (o.changes.size(), 2u);
    EXPECT_EQ (o.changes[0].key, "gain");
    EXPECT_EQ (o.changes[0].valueText, "-6");
    EXPECT_LT (o.changes[0].atSeconds, 0.0);
    EXPECT_EQ (o.changes[1].key, "enabled");
    EXPECT_EQ (o.changes[1].valueText, "0");
    EXPECT_EQ (o.changes[1].atSeconds, 1.5);

    // 2.5 s at 44.1 kHz is 110,250 samples: 331 blocks of 333 and a partial one.
    EXPECT_EQ (o.blockCount(), 332);
}

TEST (HostOptions, ParameterTextsKeepWhatFollowsTheFirstSeparator)
{
    // Only the first '=' splits key from value, so spaces and parentheses stay in the key and
    // "x=a=b" gives key x and value a=b; a time of 0 is accepted as is.
    const auto r = parse ({ "p.vst3", "--set", "Network gain (dB)=-6.5", "--set-at", "0:x=a=b" });
    ASSERT_EQ (r.error, "");
    EXPECT_EQ (r.options.changes[0].key, "Network gain (dB)");
    EXPECT_EQ (r.options.changes[0].valueText, "-6.5");
    EXPECT_EQ (r.options.changes[1].key, "x");
    EXPECT_EQ (r.options.changes[1].valueText, "a=b");
    EXPECT_EQ (r.options.changes[1].atSeconds, 0.0);
}

TEST (HostOptions, ComponentStatesAndNormalisedValuesAsTheyCome)
{
    // --set-normalised keeps its value text as given, even nan, and marks the change normalised,
    // while a --set change stays not normalised.
    const auto r = parse ({ "p.vst3", "--set-normalised", "gain=nan", "--set", "enabled=0",
                            "--load-component-state", "in.bin", "--save-component-state", "out.bin" });
    ASSERT_EQ (r.error, "");
    ASSERT_EQ (r.options.changes.size(), 2u);
    EXPECT_EQ (r.options.changes[0].valueText, "nan");
    EXPECT_TRUE (r.options.changes[0].normalised);
    EXPECT_FALSE (r.options.changes[1].normalised);
    EXPECT_EQ (r.options.loadComponentState, "in.bin");
    EXPECT_EQ (r.options.saveComponentState, "out.bin");
}

TEST (HostOptions, RefusesCommandLinesThatCannotRun)
{
    // Each case must give a non-empty error: no bundle, two bundles, an unknown option, a value
    // that is missing, malformed, non-finite or out of range, an unknown layout or format, or two
    // options that conflict, such as --seconds with --blocks, --tone with --input-wav, or both
    // kinds of state loaded together.
    const std::vector<std::vector<const char*>> cases = {
        {},
        { "--describe" },
        { "a.vst3", "b.vst3" },
        { "a.vst3", "--frobnicate" },
        { "a.vst3", "--rate" },
        { "a.vst3", "--rate", "fast" },
        { "a.vst3", "--rate", "48000abc" },
        { "a.vst3", "--rate", "nan" },
        { "a.vst3", "--rate", "0" },
        { "a.vst3", "--block", "0" },
        { "a.vst3", "--block", "-512" },
        { "a.vst3", "--block", "1.5" },
        { "a.vst3", "--seconds", "-1" },
        { "a.vst3", "--seconds", "1", "--blocks", "10" },
        { "a.vst3", "--tone", "1000" },
        { "a.vst3", "--tone", "1000,+3" },
        { "a.vst3", "--tone", "0,-6" },
        { "a.vst3", "--tone", "1000,-6", "--input-wav", "x.wav" },
        { "a.vst3", "--layout", "5.1" },
        { "a.vst3", "--output-format", "int16" },
        { "a.vst3", "--set", "gain" },
        { "a.vst3", "--set", "=3" },
        { "a.vst3", "--set-at", "gain=3" },
        { "a.vst3", "--set-at", "-1:gain=3" },
        { "a.vst3", "--status-every-ms", "0" },
        // A value that is missing must not swallow the next option.
        { "a.vst3", "--output-wav" },
        { "a.vst3", "--save-state", "" },
        { "a.vst3", "--set-normalised", "gain" },
        { "a.vst3", "--load-state", "a.bin", "--load-component-state", "b.bin" },
    };
    for (const auto& c : cases)
    {
        juce::StringArray a;
        for (const auto* s : c)
            a.add (s);
        const auto r = host::parseHostOptions (a);
        // The joined command line names any case that was accepted when it should have been
        // refused.
        EXPECT_NE (r.error, "") << a.joinIntoString (" ");
    }
}

TEST (HostOptions, HelpNeedsNoBundle)
{
    // --help alone is expected to parse with no error, unlike --describe alone, which the refusal
    // cases reject for having no bundle.
    const auto r = parse ({ "--help" });
    EXPECT_TRUE (r.options.help);
    EXPECT_EQ (r.error, "");
}

TEST (HostOptions, BlockArithmetic)
{
    struct Case
    {
        double seconds, rate;
        int block;
        juce::int64 blocks, firstAtOrAfter;
    };
    // The rows round samples over block size up: 1 s at 48 kHz is 48,000 samples, 93.75 blocks of
    // 512, so 94, while 480 fits exactly 100 times. For the first block at or after a time, 0.5 s
    // is sample 24,000, inside block 46 (samples 23,552 to 24,063), so block 47; 0.01 s is sample
    // 480, exactly the start of block 1; 1e-9 s lies just after the start of block 0, so block 1.
    const Case cases[] = {
        { 0.0, 48000, 512, 0, 0 },
        { 1.0, 48000, 480, 100, 100 },     // whole number of blocks: no extra block
        { 1.0, 48000, 512, 94, 94 },       // 93.75 blocks: the partial one runs
        { 0.5, 48000, 512, 47, 47 },       // 0.5 s falls inside block 46, so block 47 is the first after
        { 0.01, 48000, 480, 1, 1 },        // exactly the start of block 1
        { 1.0e-9, 48000, 512, 1, 1 },
        { 2.5, 44100, 333, 332, 332 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (host::blocksForSeconds (c.seconds, c.rate, c.block), c.blocks) << c.seconds << " s " << c.block;
        EXPECT_EQ (host::firstBlockAtOrAfter (c.seconds, c.rate, c.block), c.firstAtOrAfter) << c.seconds << " s";
    }
}
