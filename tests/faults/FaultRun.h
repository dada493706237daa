#pragma once

#include "ReturnStreamFixture.h"
#include "StreamAccount.h"
#include "WatchedProcessor.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The plug-in's receiving sockets: the main socket (claims come from it) and the interface
// sockets (the other sources of Discover copies; new ones every five seconds).
struct PlugInPorts
{
    int main = 0;
    std::set<int> interfaces;
};

// A fault run: Farrow Return's processor, watched block by block, against the device emulator
// inside the private test network, with the test playing the host's audio thread in real time.
// The run is judged by structural facts and by the plug-in's counters against what the device
// did; times are judged against the system's own intervals with generous bounds, and printed.
class FaultRun : public ReturnStreamTest
{
protected:
    // Starts the device with these options, then a watched Farrow Return at 48 kHz in blocks of
    // 480 samples, at 0 dB gain. chooseDevice, when not empty, is the device chosen before the
    // plug-in starts.
    void startRun (const std::vector<std::string>& deviceOptions, const std::string& chooseDevice = {});

    WatchedProcessor& watched() { return static_cast<WatchedProcessor&> (*processor); }
    const std::vector<WatchedProcessor::Block>& blocks() { return watched().blocks(); }

    // Runs blocks until done() holds after one, for at most maxSeconds. Returns the millisecond
    // reading at the end of that block.
    std::optional<uint32_t> playUntilMs (const std::function<bool()>& done, double maxSeconds);
    std::optional<uint32_t> playUntilState (TransportState wanted, double maxSeconds);

    // Runs blocks until one ends connected with the reader playing: the stream is heard.
    std::optional<uint32_t> playUntilHeard (double maxSeconds);

    // Runs blocks until the emulator prints an event of that kind that matches, which is then
    // returned; the host never waits on the emulator.
    std::optional<EmulatorEvent> playUntilEvent (const std::string& kind,
                                                 const std::function<bool (const EmulatorEvent&)>& match,
                                                 double maxSeconds);

    // Sends "NAME VALUE" to the emulator and runs blocks until it reports it carried out.
    // Returns the event (its atMs is when the device did it).
    std::optional<EmulatorEvent> commandDevice (const std::string& name, const std::string& value);

    // Stops the device's stream and runs blocks until the plug-in has ended it (500 ms after its
    // last packet), having read everything the device sent.
    void stopStreamAndSettle();

    struct Counters
    {
        uint32_t rx, lost, drop, under, trim, io;
    };
    Counters counters();

    // Ends the run with stopStreamAndSettle(). Returns "RX" and "Lost" from then, to be compared
    // with what the device sent, and "Drop", "Under", "Trim" and "IO" as they stood when the
    // stream was stopped: after that the reader rightly runs dry.
    Counters finishRun();

    // The plug-in's receiving sockets, as the device saw them. With withinMs, only the
    // interface sockets heard from lately. Safe to call from any thread.
    PlugInPorts plugInPorts (std::optional<uint32_t> withinMs = {});

    // Datagrams the kernels may have thrown away on the way to the plug-in's main socket since
    // noteKernelDropsBefore(): its own receive buffer and both namespaces' interfaces.
    void noteKernelDropsBefore();
    uint64_t kernelDropsSince();

    // "RX" and "Lost" against the account of what the device did. With no datagram thrown away
    // on the way they match exactly; otherwise each packet the network lost moves one from the
    // expected "RX" to "Lost", at most networkLosses of them.
    void expectStreamCounted (const StreamAccount& account, uint64_t networkLosses);

    struct BlockFacts
    {
        size_t count = 0;
        double longestMs = 0.0;            // the longest processBlock call
        double longestPauseMs = 0.0;       // the longest time from one block's start to the next
        size_t longestPauseAt = 0;         // the block after that pause
        size_t notFinite = 0, outOfRange = 0;
        size_t connectedButNotPlaying = 0; // connected throughout, yet the reader not playing,
                                           // and not just after a host pause
        size_t hostPauses = 0;             // starts more than 250 ms after the previous block's
        double lowestPlayingFillMs = 0.0;  // the least audio waiting at the start of a connected
                                           // block while playing, in milliseconds
        size_t soundingDisconnected = 0;   // not connected throughout, yet not silent
        size_t notConnected = 0;           // not connected at its start or its end
    };
    // Facts of blocks [first, last) of the run. A host that pauses for more than 250 ms makes
    // the plug-in discard what it had buffered and prime again, as it should; the machine's
    // scheduler does that now and then, so the second after such a pause is not judged.
    BlockFacts factsOf (size_t first, size_t last);

    // "Under" against what the run implies. Without disturbances it is exact; a host pause may
    // have flushed the reader before it could run dry, and a stall of the device may have let it
    // run dry, once each.
    void expectUnderruns (uint32_t counted, uint32_t expected, const StreamAccount& account, const BlockFacts& run);

    using Figures = std::vector<std::pair<std::string, std::string>>;

    // The figures every run prints after its own: the six counters, the blocks of the whole run
    // (all), the least audio waiting while playing in the stretch that was judged, and how often
    // the host or the device stalled.
    Figures runFigures (const Counters& counted, const BlockFacts& all, const BlockFacts& judged,
                        const StreamAccount& account);

    // One line of figures for the test's output: "figures NAME: key=value ...", its own first.
    void printFigures (const std::string& name, const Figures& own, const Figures& common);

private:
    uint64_t dropsAtStart = 0;
    int mainPortAtStart = 0;
};

// A figure with one decimal, for times in milliseconds.
std::string decimal (double value);
