/*
 * Turns the console host's argument list into validated HostOptions, one set per plug-in.
 * parseCommandLine splits the arguments into sections at each "--and" and copies the run-wide
 * options of the first section in front of every later one. It then hands each section to
 * parseHostOptions, which reads the arguments in order, checks each value with the local parsers
 * and finally checks the rules between options. The first error in any section stops everything
 * and is reported with a "plug-in N: " prefix when there are several sections. blocksForSeconds
 * turns a duration into a block count for blockCount, firstBlockAtOrAfter and the screenshot
 * check.
 */
#include "HostOptions.h"

#include <cmath>
#include <cstdlib>

namespace host
{
namespace
{
// Accepts only a whole, plain decimal number: "48000", "2.5", "-6", but not "", "12abc" or
// "nan". juce::String::getDoubleValue alone would read "12abc" as 12 and "" as 0.
std::optional<double> parseNumber (const juce::String& text)
{
    // Surrounding spaces are allowed, so " 2.5 " reads as 2.5.
    const auto t = text.trim();
    // The character list already rejects "nan", "inf" and hex such as "0x10", which strtod would
    // otherwise accept; 'e' and 'E' stay so that "4.8e4" is read.
    if (t.isEmpty() || ! t.containsOnly ("0123456789.-+eE"))
        return std::nullopt;

    const auto* start = t.toRawUTF8();
    char* end = nullptr;
    // strtod reads as far as it can and leaves end just past the last character it used.
    const double value = std::strtod (start, &end);
    // This rejects text that passed the character list but is not one number: "--5" and "e" have
    // no digits (end == start), "1.2.3" stops at the second '.', and "1e999" overflows to
    // infinity.
    if (end == start || *end != '\0' || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

std::optional<juce::int64> parseCount (const juce::String& text)
{
    const auto t = text.trim();
    // Digits only, so no sign and no fraction; "007" reads as 7. The 15-digit cap keeps the value
    // below 10^15, far inside the int64 range, so getLargeIntValue cannot overflow.
    if (t.isEmpty() || ! t.containsOnly ("0123456789") || t.length() > 15)
        return std::nullopt;
    return t.getLargeIntValue();
}

// "key=value", with a key that is not empty. The value may be empty and may hold '='.
std::optional<ParameterChange> parseAssignment (const juce::String& text)
{
    // The first '=' splits, so "a=b=c" gives key "a" and value "b=c".
    const int eq = text.indexOfChar ('=');
    // -1 means no '=' and 0 means the text starts with '='; both have no key.
    if (eq <= 0)
        return std::nullopt;

    ParameterChange change;
    change.key = text.substring (0, eq).trim();
    change.valueText = text.substring (eq + 1).trim();
    // A key of spaces only, as in " =1", passes the position check but is empty once trimmed.
    if (change.key.isEmpty())
        return std::nullopt;
    return change;
}
} // namespace

// A partly covered last block counts: 0.5 s at 44100 Hz in blocks of 512 is 22050 / 512 = 43.07,
// so 44 blocks.
juce::int64 blocksForSeconds (double seconds, double sampleRate, int blockSize)
{
    // The negated comparisons also send NaN to 0, and a duration of 0 gives no blocks.
    if (! (seconds > 0.0) || ! (sampleRate > 0.0) || blockSize <= 0)
        return 0;
    // The small tolerance keeps a whole number of blocks whole despite rounding, so that
    // 1.0 s at 48000 Hz in blocks of 480 is 100 blocks and not 101.
    return (juce::int64) std::ceil (seconds * sampleRate / blockSize - 1.0e-9);
}

// Block k starts at k * blockSize / sampleRate, so the first block starting at or after t is
// ceil(t * rate / blockSize). For 0.25 s at 48000 Hz in blocks of 512, that is 12000 / 512 = 23.4,
// giving block 24, which starts at 0.256 s. A time on a boundary, 0.5 s in blocks of 480, gives
// block 50, which starts at exactly 0.5 s.
juce::int64 firstBlockAtOrAfter (double seconds, double sampleRate, int blockSize)
{
    // A time of 0 or less, or NaN, maps to the very first block.
    if (! (seconds > 0.0))
        return 0;
    return blocksForSeconds (seconds, sampleRate, blockSize);
}

juce::int64 HostOptions::blockCount() const
{
    // An explicit block count is used as given. A duration is converted with the final rate and
    // block size, so the order of --rate, --block and --seconds on the line does not matter.
    if (blocks.has_value())
        return *blocks;
    if (seconds.has_value())
        return blocksForSeconds (*seconds, sampleRate, blockSize);
    return 0;
}

ParseResult parseHostOptions (const juce::StringArray& arguments)
{
    ParseResult result;
    auto& o = result.options;
    // Stores the message and returns a copy of the result with whatever was parsed so far. Each
    // caller returns it at once, so the first error ends parsing.
    auto fail = [&result] (const juce::String& message)
    {
        result.error = message;
        return result;
    };

    // Repeating an option overwrites the earlier value, except for the --set kinds, which append
    // in the order given.
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& arg = arguments[i];

        // Options with a value take the next argument; a missing one is an error, never the
        // next option swallowed as a value.
        auto value = [&] () -> std::optional<juce::String>
        {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            // Advancing i here means the consumed value is not read again as an option or as the
            // bundle.
            return arguments[++i];
        };

        if (arg == "--help" || arg == "-h")
        {
            // This only sets the flag. The rest of the line is still read, so a bad option after
            // --help still fails.
            o.help = true;
        }
        else if (arg == "--describe")
        {
            o.describe = true;
        }
        else if (arg == "--realtime")
        {
            o.realtime = true;
        }
        else if (arg == "--bypass")
        {
            o.bypass = true;
        }
        else if (arg == "--offline")
        {
            o.offline = true;
        }
        else if (arg == "--layout")
        {
            const auto v = value();
            // Case-sensitive: "Mono" is rejected.
            if (! v || (*v != "mono" && *v != "stereo"))
                return fail ("--layout takes mono or stereo");
            o.layout = *v;
        }
        else if (arg == "--rate")
        {
            const auto v = value();
            const auto rate = v ? parseNumber (*v) : std::nullopt;
            if (! rate || *rate < 1000.0 || *rate > 768000.0)
                return fail ("--rate takes a sample rate in Hz between 1000 and 768000");
            o.sampleRate = *rate;
        }
        else if (arg == "--block")
        {
            const auto v = value();
            const auto n = v ? parseCount (*v) : std::nullopt;
            // The upper bound keeps the count within an int for the cast below.
            if (! n || *n < 1 || *n > 65536)
                return fail ("--block takes a block size between 1 and 65536 samples");
            o.blockSize = (int) *n;
        }
        else if (arg == "--seconds")
        {
            const auto v = value();
            const auto s = v ? parseNumber (*v) : std::nullopt;
            // 0 is accepted and gives a block count of 0.
            if (! s || *s < 0.0)
                return fail ("--seconds takes a duration in seconds, 0 or more");
            o.seconds = *s;
        }
        else if (arg == "--blocks")
        {
            const auto v = value();
            const auto n = v ? parseCount (*v) : std::nullopt;
            // Any count up to the 15-digit limit is taken, including 0.
            if (! n)
                return fail ("--blocks takes a number of blocks, 0 or more");
            o.blocks = *n;
        }
        else if (arg == "--tone")
        {
            const auto v = value();
            if (! v)
                return fail ("--tone takes HZ,DBFS");
            // "440,-6" splits into "440" and "-6". One field or three fields fail the count check
            // below, which leaves both values empty.
            const auto parts = juce::StringArray::fromTokens (*v, ",", "");
            const auto hz = parts.size() == 2 ? parseNumber (parts[0]) : std::nullopt;
            const auto db = parts.size() == 2 ? parseNumber (parts[1]) : std::nullopt;
            // A level above 0 dBFS, past full scale, and a frequency of 0 or below are both
            // rejected.
            if (! hz || ! db || *hz <= 0.0 || *db > 0.0)
                return fail ("--tone takes HZ,DBFS with a frequency above 0 and a level of 0 dBFS or below");
            o.tone = ToneSpec { *hz, *db };
        }
        else if (arg == "--input-wav" || arg == "--output-wav" || arg == "--save-state"
                 || arg == "--load-state" || arg == "--save-component-state"
                 || arg == "--load-component-state" || arg == "--editor-screenshot")
        {
            const auto v = value();
            // Only an empty name is rejected here.
            if (! v || v->isEmpty())
                return fail (arg + " takes a file name");
            // The chain repeats the outer test, so the final else can only be --editor-screenshot.
            if (arg == "--input-wav")
                o.inputWav = *v;
            else if (arg == "--output-wav")
                o.outputWav = *v;
            else if (arg == "--save-state")
                o.saveState = *v;
            else if (arg == "--load-state")
                o.loadState = *v;
            else if (arg == "--save-component-state")
                o.saveComponentState = *v;
            else if (arg == "--load-component-state")
                o.loadComponentState = *v;
            else
                o.editorScreenshot = *v;
        }
        else if (arg == "--output-format")
        {
            const auto v = value();
            if (v && *v == "float")
                o.outputFormat = OutputSampleFormat::float32;
            else if (v && *v == "int24")
                o.outputFormat = OutputSampleFormat::int24;
            else
                return fail ("--output-format takes float or int24");
        }
        else if (arg == "--set")
        {
            const auto v = value();
            const auto change = v ? parseAssignment (*v) : std::nullopt;
            if (! change)
                return fail ("--set takes KEY=VALUE");
            // atSeconds stays at -1, which marks the change for before the first block.
            o.changes.push_back (*change);
        }
        else if (arg == "--set-normalised")
        {
            const auto v = value();
            // The value is not checked to be a number here; NUMBER appears only in the message.
            auto change = v ? parseAssignment (*v) : std::nullopt;
            if (! change)
                return fail ("--set-normalised takes KEY=NUMBER");
            change->normalised = true;
            o.changes.push_back (*change);
        }
        else if (arg == "--set-at")
        {
            const auto v = value();
            // The first ':' separates the time, so "2:a:b=1" gives time 2 and key "a:b". A colon
            // at position 0 leaves no time and fails.
            const int colon = v ? v->indexOfChar (':') : -1;
            const auto at = colon > 0 ? parseNumber (v->substring (0, colon)) : std::nullopt;
            auto change = colon > 0 ? parseAssignment (v->substring (colon + 1)) : std::nullopt;
            if (! at || ! change || *at < 0.0)
                return fail ("--set-at takes SECONDS:KEY=VALUE with a time of 0 or more");
            change->atSeconds = *at;
            o.changes.push_back (*change);
        }
        else if (arg == "--screenshot-at")
        {
            const auto v = value();
            const auto at = v ? parseNumber (*v) : std::nullopt;
            if (! at || *at < 0.0)
                return fail ("--screenshot-at takes a time in seconds, 0 or more");
            // Whether this time falls inside the run is checked after the loop, once the duration
            // is known.
            o.screenshotAt = *at;
        }
        else if (arg == "--status-every-ms")
        {
            const auto v = value();
            const auto n = v ? parseCount (*v) : std::nullopt;
            if (! n || *n < 1 || *n > 3600000)
                return fail ("--status-every-ms takes an interval between 1 and 3600000 ms");
            o.statusEveryMs = (int) *n;
        }
        else if (arg.startsWith ("-"))
        {
            return fail ("unknown option " + arg);
        }
        else if (o.bundlePath.isEmpty())
        {
            // The first bare argument is the bundle.
            o.bundlePath = arg;
        }
        else
        {
            return fail ("only one plug-in bundle can be given, not also " + arg);
        }
    }

    // --help skips every check below, so "--help" alone parses without a bundle.
    if (o.help)
        return result;
    if (o.bundlePath.isEmpty())
        return fail ("no plug-in bundle given");
    if (o.seconds.has_value() && o.blocks.has_value())
        return fail ("--seconds and --blocks exclude each other");
    if (o.tone.has_value() && o.inputWav.isNotEmpty())
        return fail ("--tone and --input-wav exclude each other");
    if (o.loadState.isNotEmpty() && o.loadComponentState.isNotEmpty())
        return fail ("--load-state and --load-component-state exclude each other");
    if (o.screenshotAt.has_value())
    {
        // The picture is taken while the blocks run, so they must still be running then.
        const double runSeconds = (double) o.blockCount() * o.blockSize / o.sampleRate;
        if (o.editorScreenshot.isEmpty())
            return fail ("--screenshot-at needs --editor-screenshot");
        // The negated comparison requires the time to be strictly inside the run, and it also
        // fails on NaN.
        if (! (*o.screenshotAt < runSeconds))
            return fail ("--screenshot-at needs --seconds or --blocks that last longer");
    }
    return result;
}

CommandLine parseCommandLine (const juce::StringArray& arguments)
{
    CommandLine line;
    // The sections start with one empty section, so the arguments before the first "--and" land
    // there. A trailing "--and" leaves an empty section, which fails for lack of a bundle.
    std::vector<juce::StringArray> sections (1);
    for (const auto& arg : arguments)
    {
        if (arg == "--and")
            sections.emplace_back();
        else
            sections.back().add (arg);
    }

    // The shared options of the first section, with their values, go in front of every later
    // section, which then parses as a whole command line of its own.
    const juce::StringArray sharedWithValue { "--rate", "--block", "--seconds", "--blocks" };
    const juce::StringArray sharedFlags { "--realtime", "--offline" };
    juce::StringArray shared;
    for (int i = 0; i < sections.front().size(); ++i)
    {
        const auto& arg = sections.front()[i];
        // Only the first section is scanned for run-wide options.
        if (sharedFlags.contains (arg))
            shared.add (arg);
        else if (sharedWithValue.contains (arg))
            shared.addArray (sections.front(), i, 2);
    }

    for (size_t i = 0; i < sections.size(); ++i)
    {
        // The prefix is given only when there are several sections, so the errors of a single
        // plug-in read as plain messages.
        const auto where = sections.size() > 1 ? "plug-in " + juce::String ((int) i + 1) + ": " : juce::String();
        juce::StringArray section;
        if (i > 0)
        {
            // A later section may not give a run-wide option of its own, so the copied values
            // never compete with a second value.
            for (const auto& arg : sections[i])
                if (sharedWithValue.contains (arg) || sharedFlags.contains (arg))
                {
                    line.error = where + arg + " holds for every plug-in: give it before the first --and";
                    line.plugins.clear();
                    return line;
                }
            // The run-wide options go first, followed by this section's own arguments.
            section = shared;
        }
        section.addArray (sections[i]);

        auto parsed = parseHostOptions (section);
        // Help is checked before the error, so a --help given before a bad option still yields
        // help. An error in an earlier section returns first, though.
        if (parsed.options.help)
        {
            line.help = true;
            line.plugins.clear();
            return line;
        }
        // --describe is refused only when several sections are given, and only if the section
        // parsed cleanly.
        if (parsed.error.isEmpty() && sections.size() > 1 && parsed.options.describe)
            parsed.error = "--describe takes one plug-in at a time";
        if (parsed.error.isNotEmpty())
        {
            line.error = where + parsed.error;
            line.plugins.clear();
            return line;
        }
        // Plug-ins keep the order of their sections.
        line.plugins.push_back (parsed.options);
    }
    return line;
}

juce::String usageText()
{
    // The program name in the first line is fixed text and is not taken from the arguments. The
    // option lines match the names that parseHostOptions accepts.
    return "usage: farrow_host BUNDLE.vst3 [options] [--and BUNDLE.vst3 [options]]...\n"
           "Loads a VST 3 plug-in and runs one scenario. Only inside the test network.\n"
           "  --describe               print the factory, buses, accepted layouts and parameters\n"
           "  --layout mono|stereo     main input and output layout (default: the plug-in's own)\n"
           "  --rate HZ                sample rate (default 48000)\n"
           "  --block N                block size in samples (default 512)\n"
           "  --seconds S | --blocks N how much audio to process (default none)\n"
           "  --realtime               pace the blocks in real time (default: as fast as possible)\n"
           "  --tone HZ,DBFS           input: a sine on every input channel (default: silence)\n"
           "  --input-wav FILE         input: a WAV file, resampled to the rate, silence after its end\n"
           "  --output-wav FILE        write the output to a WAV file\n"
           "  --output-format F        float (32-bit float, default) or int24\n"
           "  --set KEY=VALUE          set a parameter before the first block; KEY is the parameter's\n"
           "                           id, its name or the plug-in's own parameter id, VALUE its text\n"
           "  --set-at S:KEY=VALUE     set a parameter before the first block at or after S seconds\n"
           "  --set-normalised KEY=X   before the first block, hand the plug-in the normalised value\n"
           "                           X itself, unchecked (\"nan\" included), as automation may\n"
           "  --bypass                 process through the plug-in's bypass\n"
           "  --offline                render offline (non-realtime)\n"
           "  --load-state FILE        restore the plug-in's state before the --set changes\n"
           "  --save-state FILE        save the plug-in's state after processing\n"
           "  --load-component-state FILE, --save-component-state FILE\n"
           "                           the same with the plug-in's own component state: the bytes\n"
           "                           a VST 3 host keeps in a project, without the hosting's wrapping\n"
           "  --status-every-ms N      print the output level of every N ms of audio\n"
           "  --editor-screenshot PNG  open the editor for a second and save a picture of it\n"
           "  --screenshot-at S        keep the editor open while the blocks run, take its picture\n"
           "                           S seconds after they start, and read its status and\n"
           "                           counter lines then and at the end\n"
           "  --and BUNDLE.vst3 ...    load another plug-in side by side, with its own options;\n"
           "                           rate, block, duration, pacing and offline hold for all\n";
}
} // namespace host
