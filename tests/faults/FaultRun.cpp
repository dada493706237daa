#include "FaultRun.h"

#include "KernelDrops.h"
#include "Probes.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace
{
// How long the run waits for the device to carry out a command, or for the stream to end: a
// watchdog for a hang (either takes a few blocks), generous for a busy machine.
constexpr double watchdogSeconds = 10.0;

int portOf (const std::string& endpoint)
{
    const auto colon = endpoint.rfind (':');
    return colon == std::string::npos ? 0 : std::stoi (endpoint.substr (colon + 1));
}
} // namespace

std::string decimal (double value)
{
    std::ostringstream out;
    out << std::fixed << std::setprecision (1) << value;
    return out.str();
}

void FaultRun::startRun (const std::vector<std::string>& deviceOptions, const std::string& chooseDevice)
{
    device = std::make_unique<DeviceEmulator> (deviceOptions);
    processor = std::make_unique<WatchedProcessor>();
    if (! chooseDevice.empty())
        processor->transport.messageSide().setDevice (chooseDevice);

    // Before preparation, which starts the gain smoother at the parameter's value.
    if (auto* gain = processor->parameters.getParameter ("gain"))
        gain->setValueNotifyingHost (gain->convertTo0to1 (0.0f));
    else
        ADD_FAILURE() << "the processor has no \"gain\" parameter";
    processor->prepareToPlay (48000.0, 480);
    host = std::make_unique<PacedHost> (*processor, 48000.0, 480);
}

std::optional<uint32_t> FaultRun::playUntilMs (const std::function<bool()>& done, double maxSeconds)
{
    if (playUntil (done, maxSeconds))
        return blocks().back().endMs;
    return std::nullopt;
}

std::optional<uint32_t> FaultRun::playUntilState (TransportState wanted, double maxSeconds)
{
    return playUntilMs ([&] { return blocks().back().after == wanted; }, maxSeconds);
}

std::optional<uint32_t> FaultRun::playUntilHeard (double maxSeconds)
{
    return playUntilMs ([&] { return blocks().back().after == TransportState::Connected && blocks().back().playing; },
                        maxSeconds);
}

std::optional<EmulatorEvent> FaultRun::playUntilEvent (const std::string& kind,
                                                       const std::function<bool (const EmulatorEvent&)>& match,
                                                       double maxSeconds)
{
    std::optional<EmulatorEvent> found;
    playUntil ([&] { return (found = device->waitFor (kind, match, 0)).has_value(); }, maxSeconds);
    return found;
}

std::optional<EmulatorEvent> FaultRun::commandDevice (const std::string& name, const std::string& value)
{
    device->command (name + " " + value);
    return playUntilEvent ("command",
                           [&] (const EmulatorEvent& e) { return e.text ("name") == name && e.text ("value") == value; },
                           watchdogSeconds);
}

void FaultRun::stopStreamAndSettle()
{
    const auto off = commandDevice ("audio", "off");
    ASSERT_TRUE (off) << describe();

    // The device stops the stream on its next turn, after the command's line; a stream that
    // was not running has nothing more to send.
    const auto streams = device->events ("stream");
    if (! streams.empty() && streams.back().text ("state") == "on")
    {
        ASSERT_TRUE (playUntilEvent ("stream",
                                     [&] (const EmulatorEvent& e) {
                                         return e.text ("state") == "off"
                                             && static_cast<int32_t> (e.atMs - off->atMs) >= 0;
                                     },
                                     watchdogSeconds))
            << describe();
    }

    // 500 ms after the last packet it decoded the plug-in ends the stream and asks the audio
    // side for a restart: by then it has read whatever the device sent, however late its
    // thread ran. Relaxed: the request is only compared here.
    const auto& restarts = TransportProbe::network (processor->transport).resyncRequest;
    const auto before = restarts.load (std::memory_order_relaxed);
    ASSERT_TRUE (playUntil ([&] { return restarts.load (std::memory_order_relaxed) != before; }, watchdogSeconds))
        << "the stream never ended" << describe();
}

FaultRun::Counters FaultRun::finishRun()
{
    const auto playback = counters();
    stopStreamAndSettle();
    const auto settled = counters();
    return { settled.rx, settled.lost, playback.drop, playback.under, playback.trim, playback.io };
}

FaultRun::Counters FaultRun::counters()
{
    // Relaxed: plain counts, each read on its own; no data comes with them.
    const auto t = TransportProbe::network (processor->transport);
    return { t.rxPackets.load (std::memory_order_relaxed),   t.lostPackets.load (std::memory_order_relaxed),
             t.droppedBlocks.load (std::memory_order_relaxed), ring().underruns.load (std::memory_order_relaxed),
             ring().trims.load (std::memory_order_relaxed),  t.ioErrors.load (std::memory_order_relaxed) };
}

PlugInPorts FaultRun::plugInPorts (std::optional<uint32_t> withinMs)
{
    PlugInPorts ports;
    const auto now = monotonicMs();
    for (const auto& e : device->events ("claim"))
        ports.main = portOf (e.text ("from"));
    for (const auto& e : device->events ("discover"))
    {
        const auto port = portOf (e.text ("from"));
        if (port != ports.main && (! withinMs || now - e.atMs <= *withinMs))
            ports.interfaces.insert (port);
    }
    return ports;
}

void FaultRun::noteKernelDropsBefore()
{
    mainPortAtStart = plugInPorts().main;
    dropsAtStart = kernelDrops::ofUdpSocket (mainPortAtStart) + kernelDrops::ofInterfaces()
                 + kernelDrops::ofInterfaces (std::to_string (device->processId()));
}

uint64_t FaultRun::kernelDropsSince()
{
    const auto now = kernelDrops::ofUdpSocket (mainPortAtStart) + kernelDrops::ofInterfaces()
                   + kernelDrops::ofInterfaces (std::to_string (device->processId()));
    return now - dropsAtStart;
}

void FaultRun::expectStreamCounted (const StreamAccount& a, uint64_t networkLosses)
{
    const auto c = counters();
    const auto figures = "\n  device sent " + std::to_string (a.sent) + ", dropped " + std::to_string (a.deviceDrops)
                       + "; expected RX " + std::to_string (a.taken) + ", Lost " + std::to_string (a.lost)
                       + " (repeats " + std::to_string (a.repeats) + ", late " + std::to_string (a.late)
                       + ", unheard " + std::to_string (a.unheard) + "); datagrams lost on the way "
                       + std::to_string (networkLosses) + describe();

    if (networkLosses == 0)
    {
        EXPECT_EQ (c.rx, a.taken) << figures;
        EXPECT_EQ (c.lost, a.lost) << figures;
        return;
    }

    // A packet lost on the way is missing from RX and, once its successor comes, counted as
    // lost: each one moves one count from RX to Lost. (The runs stop their floods well before
    // the stream, so no such packet lacks a successor.)
    EXPECT_LE (c.rx, a.taken) << figures;
    EXPECT_GE (c.rx + networkLosses, a.taken) << figures;
    EXPECT_EQ (static_cast<uint64_t> (c.rx) + c.lost, static_cast<uint64_t> (a.taken) + a.lost) << figures;
}

FaultRun::BlockFacts FaultRun::factsOf (size_t first, size_t last)
{
    constexpr double blockGapLimitMs = 250.0; // what a 480-sample block at 48 kHz allows
    constexpr double repriming = 1000.0;      // 308 ms of fresh audio, with room to spare

    BlockFacts f;
    f.lowestPlayingFillMs = 1.0e9;
    const auto& all = blocks();
    last = std::min (last, all.size());
    double excusedUntilMs = -1.0;
    for (size_t i = 0; i < last; ++i)
    {
        const auto& b = all[i];
        // Pauses before the judged blocks count too: their re-priming may reach into them.
        const auto pause = i > 0 ? b.startMs - all[i - 1].startMs : 0.0;
        if (pause > blockGapLimitMs)
            excusedUntilMs = b.startMs + repriming;
        if (i < first)
            continue;

        ++f.count;
        f.longestMs = std::max (f.longestMs, b.durationMs);
        if (pause > f.longestPauseMs)
        {
            f.longestPauseMs = pause;
            f.longestPauseAt = i;
        }
        const auto tally = [] (size_t& n, bool fact) { n += fact ? 1u : 0u; };
        tally (f.hostPauses, pause > blockGapLimitMs);
        tally (f.notFinite, ! b.finite);
        tally (f.outOfRange, ! b.withinUnit);
        tally (f.connectedButNotPlaying, b.connectedThroughout() && ! b.playing && b.startMs > excusedUntilMs);
        tally (f.soundingDisconnected, b.disconnectedThroughout() && ! b.silent);
        tally (f.notConnected, ! b.connectedThroughout());
        if (i > 0 && all[i - 1].playing && b.connectedThroughout())
            f.lowestPlayingFillMs = std::min (f.lowestPlayingFillMs, b.fillBefore / 96.0);
    }
    if (f.lowestPlayingFillMs > 1.0e8)
        f.lowestPlayingFillMs = 0.0;
    return f;
}

void FaultRun::expectUnderruns (uint32_t counted, uint32_t expected, const StreamAccount& account, const BlockFacts& run)
{
    const auto context = "\n  host pauses over 250 ms: " + std::to_string (run.hostPauses) + ", device stalls over "
                       + std::to_string (StreamAccount::stallMs) + " ms: " + std::to_string (account.sendStalls)
                       + describe();
    if (run.hostPauses == 0 && account.sendStalls == 0)
    {
        EXPECT_EQ (counted, expected) << context;
        return;
    }
    EXPECT_GE (counted + run.hostPauses, expected) << context;
    EXPECT_LE (counted, expected + account.sendStalls) << context;
}

FaultRun::Figures FaultRun::runFigures (const Counters& counted, const BlockFacts& all, const BlockFacts& judged,
                                       const StreamAccount& account)
{
    return { { "RX", std::to_string (counted.rx) },
             { "Lost", std::to_string (counted.lost) },
             { "Drop", std::to_string (counted.drop) },
             { "Under", std::to_string (counted.under) },
             { "Trim", std::to_string (counted.trim) },
             { "IO", std::to_string (counted.io) },
             { "blocks", std::to_string (all.count) },
             { "max_block_ms", decimal (all.longestMs) },
             { "host_pauses_over_250ms", std::to_string (all.hostPauses) },
             { "lowest_fill_ms", decimal (judged.lowestPlayingFillMs) },
             { "device_stalls_over_250ms", std::to_string (account.sendStalls) },
             { "longest_pause_ms", decimal (all.longestPauseMs) + "@" + std::to_string (all.longestPauseAt) },
             { "worst_lateness_ms", decimal (host->worstLatenessMs()) } };
}

void FaultRun::printFigures (const std::string& name, const Figures& own, const Figures& common)
{
    std::ostringstream line;
    line << "figures " << name << ":";
    for (const auto* figures : { &own, &common })
        for (const auto& [key, value] : *figures)
            line << " " << key << "=" << value;
    std::cout << line.str() << std::endl;
}
