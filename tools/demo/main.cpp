/*
 * Builds the demo report from eight arguments. It reads both logs, measures the tone in each
 * recording and derives both timelines. It then prints the timelines as seconds from the earlier
 * plug-in load, followed by the counters and the file paths. The exit status is 2 on a wrong
 * argument count. Otherwise it is 0 only when both tones match what was sent and both window
 * pictures read as Connected, and 1 if not.
 */
#include "DemoFindings.h"

#include "WavFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Reads what one demo run left behind (the host's and the emulator's lines, what the device
// recorded, what Farrow Return played) and prints it for a person: the timeline of both
// connections, what crossed each way, the counters of both windows. Exits 0 only when audio
// crossed both ways and both pictures show a connected plug-in.
//
//   farrow_demo_report HOST_LOG EMULATOR_LOG DEVICE_WAV RETURN_WAV SEND_HZ SEND_DBFS DEVICE_HZ DEVICE_DBFS
namespace
{
using namespace demo;

// A moment prints as seconds after zeroMs with three decimals, so 1250 ms against a zero of 1000
// gives 0.250 s; a missing moment prints a dash.
std::string seconds (const std::optional<double>& atMs, double zeroMs)
{
    if (! atMs.has_value())
        return "-";
    char text[32];
    std::snprintf (text, sizeof text, "%.3f s", (*atMs - zeroMs) / 1000.0);
    return text;
}

// A zero length means the recording was empty or not longer than the settling skip.
std::string toneText (const Tone& t)
{
    if (t.seconds <= 0.0)
        return "nothing";
    char text[96];
    std::snprintf (text, sizeof text, "%.1f Hz at %.1f dBFS over %.1f s", t.frequencyHz, t.peakDbfs, t.seconds);
    return text;
}

// The first run with the name wins, in tag order; the result is null when no run carries it.
const PluginRun* runNamed (const std::map<int, PluginRun>& runs, const std::string& name)
{
    for (const auto& [tag, run] : runs)
        if (run.name == name)
            return &run;
    return nullptr;
}

bool connectedIn (const PluginRun* run)
{
    // rfind from position 0 can only match at the start, so this is a prefix test for Connected.
    return run != nullptr && run->windowRead && run->status.rfind ("Connected", 0) == 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 9)
    {
        std::fprintf (stderr, "usage: farrow_demo_report HOST_LOG EMULATOR_LOG DEVICE_WAV RETURN_WAV "
                              "SEND_HZ SEND_DBFS DEVICE_HZ DEVICE_DBFS\n");
        return 2;
    }
    const auto hostLines = readLog (argv[1]);
    const auto deviceLines = readLog (argv[2]);
    // atof gives 0 for text that is not a number; the values are not checked further.
    const double sendHz = std::atof (argv[5]), sendDbfs = std::atof (argv[6]);
    const double deviceHz = std::atof (argv[7]), deviceDbfs = std::atof (argv[8]);

    const auto runs = pluginRuns (hostLines);
    const auto* send = runNamed (runs, "Farrow Send");
    const auto* ret = runNamed (runs, "Farrow Return");

    // What the device recorded of Send's stream (mono), and what Return played (left channel).
    const auto deviceWav = wav::read (argv[3]);
    const auto returnWav = wav::read (argv[4]);
    // An empty device recording gives a zero-length Tone; otherwise channel 0 is measured from its
    // first sample.
    const auto received = deviceWav.audio.frames() > 0 ? measureTone (deviceWav.audio.channels[0], deviceWav.audio.sampleRate, 0) : Tone {};
    size_t onset = 0;
    Tone played;
    if (returnWav.audio.frames() > 0)
    {
        const auto& left = returnWav.audio.channels[0];
        // The onset is the first left sample above 0.001, which is -60 dBFS; an all-quiet channel
        // returns its size, so measureTone finds nothing.
        onset = firstAbove (left, 0.001f);
        played = measureTone (left, returnWav.audio.sampleRate, onset);
    }

    auto sendTimeline = timelineOf (deviceLines, Direction::send);
    auto returnTimeline = timelineOf (deviceLines, Direction::ret);
    // Playback start is the first processed block's time plus the onset in ms: an onset of 4800
    // samples at 48000 Hz adds 100 ms.
    if (ret != nullptr && ret->processingAtMs && played.seconds > 0.0)
        returnTimeline.playbackStarted = *ret->processingAtMs + 1000.0 * (double) onset / returnWav.audio.sampleRate;

    // zeroMs becomes the earlier of the two load times, with 0 meaning not yet set; with no load
    // time at all, moments print on the raw clock.
    double zeroMs = 0.0;
    for (const auto* run : { send, ret })
        if (run != nullptr && run->loadedAtMs && (zeroMs == 0.0 || *run->loadedAtMs < zeroMs))
            zeroMs = *run->loadedAtMs;

    std::printf ("\nTimeline, from loading the plug-ins (as the device saw it):\n");
    std::printf ("  %-18s %14s %14s\n", "", "Farrow Send", "Farrow Return");
    // Pointers to Timeline members let one loop print the same moment for both plug-ins, row by
    // row.
    const std::pair<const char*, std::optional<double> Timeline::*> rows[] = {
        { "discovered", &Timeline::discovered },   { "claimed", &Timeline::claimed },
        { "connected", &Timeline::connected },     { "first packet", &Timeline::firstPacket },
        { "playback started", &Timeline::playbackStarted },
    };
    for (const auto& [label, member] : rows)
        std::printf ("  %-18s %14s %14s\n", label, seconds (sendTimeline.*member, zeroMs).c_str(),
                     seconds (returnTimeline.*member, zeroMs).c_str());

    // Each stats line overwrites the text, so the last one wins.
    std::string stats = "no stats line";
    for (const auto& line : deviceLines)
        if (line.word == "stats")
            stats = line.get ("pcm") + " packets, " + line.get ("gaps") + " gaps";

    std::printf ("\nThe device received from Farrow Send: %s; tone %s (sent: %.1f Hz at %.1f dBFS)\n",
                 stats.c_str(), toneText (received).c_str(), sendHz, sendDbfs);
    std::printf ("Farrow Return played: tone %s (device sent: %.1f Hz at %.1f dBFS)", toneText (played).c_str(),
                 deviceHz, deviceDbfs);
    if (ret != nullptr)
    {
        // Counters that are missing or not numeric print as ?.
        const auto under = counterValue (ret->endCounters, "Under");
        const auto trim = counterValue (ret->endCounters, "Trim");
        std::printf (", %s underruns, %s trims", under ? std::to_string (*under).c_str() : "?",
                     trim ? std::to_string (*trim).c_str() : "?");
    }
    std::printf ("\n\nThe windows, read off the screen while streaming and half a second after the last block:\n");
    for (const auto* run : { send, ret })
    {
        if (run == nullptr)
            continue;
        std::printf ("  %s\n    status   %s\n    counters %s\n    after    %s\n", run->name.c_str(),
                     run->windowRead ? run->status.c_str() : "(unreadable)",
                     run->windowRead ? run->counters.c_str() : "(unreadable)", run->endCounters.c_str());
    }

    const bool sendCrossed = sameTone (received, sendHz, sendDbfs);
    const bool returnCrossed = sameTone (played, deviceHz, deviceDbfs);
    const bool bothConnected = connectedIn (send) && connectedIn (ret);
    std::printf ("\nFiles:\n");
    for (const auto* run : { send, ret })
        if (run != nullptr && ! run->picture.empty())
            std::printf ("  %-32s %s\n", (run->name + " window (PNG)").c_str(), run->picture.c_str());
    std::printf ("  %-32s %s\n  %-32s %s\n", "Farrow Return output (WAV)", argv[4], "what the device received (WAV)",
                 argv[3]);

    std::printf ("\n%s -> device: %s\ndevice -> %s: %s\nboth windows show Connected: %s\n", "Farrow Send",
                 sendCrossed ? "audio crossed" : "FAILED", "Farrow Return", returnCrossed ? "audio crossed" : "FAILED",
                 bothConnected ? "yes" : "NO");
    return sendCrossed && returnCrossed && bothConnected ? 0 : 1;
}
