#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// What one run of the console host does: everything comes from the command line, one run is
// one scenario. Parsing is kept free of any plug-in or audio object so that it can be tested on
// its own.
namespace host
{
enum class OutputSampleFormat
{
    float32,
    int24
};

// A parameter change named on the command line: "--set key=value" applies before the first
// block (atSeconds < 0), "--set-at seconds:key=value" before the first block that starts at or
// after that time. "--set-normalised key=number" hands the plug-in the number itself as its
// normalised value, unchecked, as automation may ("nan" included).
struct ParameterChange
{
    juce::String key;
    juce::String valueText;
    double atSeconds = -1.0;
    bool normalised = false;
};

struct ToneSpec
{
    double frequencyHz = 0.0;
    double levelDbfs = 0.0;
};

struct HostOptions
{
    juce::String bundlePath;
    bool describe = false;
    juce::String layout;                 // "", "mono" or "stereo": main input and output alike
    double sampleRate = 48000.0;
    int blockSize = 512;
    std::optional<double> seconds;       // at most one of seconds and blocks is set
    std::optional<juce::int64> blocks;
    bool realtime = false;
    std::optional<ToneSpec> tone;        // at most one of tone and inputWav is set
    juce::String inputWav;
    juce::String outputWav;
    OutputSampleFormat outputFormat = OutputSampleFormat::float32;
    std::vector<ParameterChange> changes;
    bool bypass = false;
    bool offline = false;
    juce::String saveState;
    juce::String loadState;
    juce::String saveComponentState;     // the plug-in's own bytes, without the hosting document
    juce::String loadComponentState;     // at most one of loadState and loadComponentState is set
    int statusEveryMs = 0;               // 0: no per-interval level lines
    juce::String editorScreenshot;
    std::optional<double> screenshotAt;  // the editor stays open and its picture is taken then
    bool help = false;

    // Number of blocks that --seconds or --blocks asks for (0 when neither is given).
    juce::int64 blockCount() const;
};

struct ParseResult
{
    HostOptions options;
    juce::String error; // empty when the command line is usable
};

ParseResult parseHostOptions (const juce::StringArray& arguments);

// A command line that may load several plug-ins side by side: sections separated by "--and",
// each one bundle with its own options. What the run shares (rate, block size, duration,
// pacing, offline rendering) is given once, in the first section, and holds for every one.
struct CommandLine
{
    std::vector<HostOptions> plugins; // one per section; empty when error is set or for --help
    bool help = false;
    juce::String error;
};

CommandLine parseCommandLine (const juce::StringArray& arguments);

// Blocks needed to cover the given time: a partly covered last block still runs.
juce::int64 blocksForSeconds (double seconds, double sampleRate, int blockSize);

// Index of the first block whose start time is at or after the given time.
juce::int64 firstBlockAtOrAfter (double seconds, double sampleRate, int blockSize);

juce::String usageText();
} // namespace host
