#pragma once

#include "LogLines.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What one run of the demo shows, from the host's and the emulator's lines and the two
// recordings: pure functions, so that they can be checked on made-up logs.
namespace demo
{
// One plug-in of the host's run, from the lines tagged with its number.
struct PluginRun
{
    std::string name;
    std::optional<double> loadedAtMs;     // monotonic clock
    std::optional<double> processingAtMs; // the first block
    std::string picture;                  // the window's picture, taken while streaming
    bool windowRead = false;              // both of its lines were read off the picture
    std::string status, counters;         // as the picture shows them
    std::string endStatus, endCounters;   // as the window showed them at the end of the run
};

// By the plug-in's number in the host's lines (1, 2, ...).
std::map<int, PluginRun> pluginRuns (const std::vector<LogLine>& hostLines);

// The moments that mark a connection, on the monotonic clock, as the device saw them.
struct Timeline
{
    std::optional<double> discovered;  // the device answered the plug-in's Discover
    std::optional<double> claimed;     // the plug-in's first Claim arrived
    std::optional<double> connected;   // the device granted the claim
    std::optional<double> firstPacket; // the first audio packet, either way
    std::optional<double> playbackStarted;
};

enum class Direction
{
    send = 1,
    ret = 2
};

// The device's events for the plug-in that claims the given direction, told apart from the
// other plug-in by the port of its main socket (where its claims come from).
Timeline timelineOf (const std::vector<LogLine>& emulatorLines, Direction direction);

// A steady tone in a recording, from `from` on, leaving out the first quarter second in which
// it may still be starting.
struct Tone
{
    double seconds = 0.0;
    double frequencyHz = 0.0;
    double peakDbfs = -999.0;
};
Tone measureTone (const std::vector<float>& samples, double sampleRate, size_t from);

// Index of the first sample above the given magnitude, or the size when there is none.
size_t firstAbove (const std::vector<float>& samples, float magnitude);

// Whether a tone arrived as sent: at least a second of it, within 1 % of the frequency and
// 1.5 dB of the level.
bool sameTone (const Tone& measured, double frequencyHz, double peakDbfs);

// The counter line's value of one label ("TX", "Under", ...), if the line holds it.
std::optional<unsigned long> counterValue (const std::string& counterLine, const std::string& label);
} // namespace demo
