/*
 * Turns parsed host and emulator log lines and recorded samples into the facts the demo report
 * prints. pluginRuns groups the host's lines by plug-in number. timelineOf first finds the port a
 * plug-in's claims come from, then picks that plug-in's first moments out of the emulator's lines.
 * measureTone, firstAbove, sameTone and counterValue judge the recordings and the counter text. No
 * function keeps state.
 */
#include "DemoFindings.h"

#include "ToneAnalysis.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace demo
{
namespace
{
constexpr double settleSeconds = 0.25;
constexpr double minimumToneSeconds = 1.0;
constexpr double frequencyTolerance = 0.01;
constexpr double levelToleranceDb = 1.5;
// A ClaimReply whose flags carry this bit does not count as a connection.
constexpr unsigned busyFlag = 0x8000;

// Only the first line with a numeric at field sets the moment; a line without one leaves it empty
// for a later line.
void keepFirst (std::optional<double>& moment, const LogLine& line)
{
    if (! moment.has_value())
        moment = line.number ("at");
}
} // namespace

std::map<int, PluginRun> pluginRuns (const std::vector<LogLine>& hostLines)
{
    std::map<int, PluginRun> runs;
    for (const auto& line : hostLines)
    {
        const auto tag = line.number ("plugin");
        if (! tag.has_value())
            continue;
        // operator[] creates the run on a tag's first line; a later line with the same word
        // overwrites what an earlier one set.
        auto& run = runs[(int) *tag];
        if (line.word == "loaded")
        {
            run.name = line.get ("name");
            run.loadedAtMs = line.number ("at");
        }
        else if (line.word == "processing")
        {
            run.processingAtMs = line.number ("at");
        }
        else if (line.word == "screenshot")
        {
            run.picture = line.get ("file");
        }
        else if (line.word == "window" && line.get ("when") == "picture")
        {
            // Only the exact text 1 counts as read.
            run.windowRead = line.get ("read") == "1";
            run.status = line.get ("status");
            run.counters = line.get ("counters");
        }
        else if (line.word == "window" && line.get ("when") == "end")
        {
            run.endStatus = line.get ("status");
            run.endCounters = line.get ("counters");
        }
    }
    return runs;
}

Timeline timelineOf (const std::vector<LogLine>& emulatorLines, Direction direction)
{
    int port = 0;
    // A missing flags field gives an empty optional, which never equals the direction; the first
    // claim with flags 1 picks the send plug-in, and flags 2 picks the return one.
    for (const auto& line : emulatorLines)
        if (line.word == "claim" && line.number ("flags") == (double) direction)
        {
            port = portOf (line.get ("from"));
            break;
        }

    Timeline t;
    // With no matching claim, or a from field without a port, every moment stays empty.
    if (port == 0)
        return t;
    for (const auto& line : emulatorLines)
    {
        // A claimreply without flags counts as busy through value_or, so flags 0x0001 mark a
        // connection while 0x8001 or a missing field do not.
        if (line.word == "announce" && portOf (line.get ("to")) == port)
            keepFirst (t.discovered, line);
        else if (line.word == "claim" && portOf (line.get ("from")) == port)
            keepFirst (t.claimed, line);
        else if (line.word == "claimreply" && portOf (line.get ("to")) == port
                 && ((unsigned) line.number ("flags").value_or (busyFlag) & busyFlag) == 0)
            keepFirst (t.connected, line);
        else if (direction == Direction::send && line.word == "pcm" && portOf (line.get ("from")) == port)
            keepFirst (t.firstPacket, line);
        else if (direction == Direction::ret && line.word == "opus" && portOf (line.get ("to")) == port)
            keepFirst (t.firstPacket, line);
    }
    return t;
}

Tone measureTone (const std::vector<float>& samples, double sampleRate, size_t from)
{
    Tone tone;
    // At 48000 Hz the settling skip is 12000 samples, so from = 0 starts the measurement at sample
    // 12000.
    const auto begin = from + (size_t) (settleSeconds * sampleRate);
    if (begin >= samples.size() || sampleRate <= 0.0)
        return tone;
    const auto steady = tone::slice (samples, begin, samples.size());
    tone.seconds = (double) steady.size() / sampleRate;
    tone.frequencyHz = tone::frequency (steady, sampleRate);
    // The peak is taken as rms times the square root of two, as for a sine: an rms of 0.3536 gives
    // a peak of 0.5, about -6.0 dBFS. Silence keeps -999.
    const double peak = tone::rms (steady) * std::sqrt (2.0);
    tone.peakDbfs = peak > 0.0 ? 20.0 * std::log10 (peak) : -999.0;
    return tone;
}

size_t firstAbove (const std::vector<float>& samples, float magnitude)
{
    // The comparison is strict, so a sample exactly at the magnitude does not count.
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::abs (samples[i]) > magnitude)
            return i;
    return samples.size();
}

bool sameTone (const Tone& measured, double frequencyHz, double peakDbfs)
{
    // At 1000 Hz the frequency may be off by 10 Hz; a tone shorter than a second fails whatever
    // its frequency.
    return measured.seconds >= minimumToneSeconds
        && std::abs (measured.frequencyHz - frequencyHz) <= frequencyTolerance * frequencyHz
        && std::abs (measured.peakDbfs - peakDbfs) <= levelToleranceDb;
}

std::optional<unsigned long> counterValue (const std::string& counterLine, const std::string& label)
{
    std::istringstream words (counterLine);
    for (std::string word; words >> word;)
    {
        if (word != label)
            continue;
        std::string number;
        // The word after the first matching label must be all digits. For "TX 12 Under 3", Under
        // gives 3, while a label that ends the line or is followed by 3x gives nothing, without
        // looking for later matches.
        if (! (words >> number) || number.find_first_not_of ("0123456789") != std::string::npos)
            return std::nullopt;
        return std::strtoul (number.c_str(), nullptr, 10);
    }
    return std::nullopt;
}
} // namespace demo
