// Faults of the connection: the device vanishing and coming back, and its Return direction
// taken by someone else for a while. The plug-in follows each with its own intervals (device
// timeout 3,500 ms, audio stall 500 ms, claims once a second, discovery once a second, 308 ms of
// audio to prime) and is heard again once the fault is over.
#include "FaultRun.h"

namespace
{
const juce::String deviceShown { "Farrow-00A1F3 @ 10.200.0.2" };

bool granted (const EmulatorEvent& e)
{
    return (e.number ("flags") & 0x8000) == 0;
}

std::optional<EmulatorEvent> lastBefore (const std::vector<EmulatorEvent>& events, uint32_t ms)
{
    std::optional<EmulatorEvent> found;
    for (const auto& e : events)
        if (static_cast<int32_t> (e.atMs - ms) <= 0)
            found = e;
    return found;
}

std::optional<EmulatorEvent> firstAfter (const std::vector<EmulatorEvent>& events, uint32_t ms,
                                         const std::function<bool (const EmulatorEvent&)>& match = {})
{
    for (const auto& e : events)
        if (static_cast<int32_t> (e.atMs - ms) >= 0 && (! match || match (e)))
            return e;
    return std::nullopt;
}

int32_t msBetween (uint32_t from, uint32_t to)
{
    return static_cast<int32_t> (to - from);
}

size_t countWithin (const std::vector<EmulatorEvent>& events, uint32_t from, uint32_t to)
{
    size_t n = 0;
    for (const auto& e : events)
        if (msBetween (from, e.atMs) >= 0 && msBetween (e.atMs, to) >= 0)
            ++n;
    return n;
}

using Fault = FaultRun;
} // namespace

// The device stops answering, announcing and streaming for ten seconds, then comes back as it
// was (same session). The reader runs dry once; 3,500 ms after the device's last reply the
// plug-in gives it up and searches, silent; once the device answers again it connects, claims
// and is heard as soon as it has primed.
TEST_F (Fault, DeviceVanishesForTenSecondsAndComesBack)
{
    startRun ({});
    ASSERT_TRUE (playUntilHeard (5.0)) << describe();
    noteKernelDropsBefore();
    playFor (1.0);

    ASSERT_TRUE (commandDevice ("silent", "on"));
    ASSERT_TRUE (commandDevice ("announce", "off"));
    const auto vanished = commandDevice ("audio", "off");
    ASSERT_TRUE (vanished);

    const auto searchingAt = playUntilState (TransportState::Searching, 6.0);
    ASSERT_TRUE (searchingAt) << describe();
    const auto lastPacket = lastBefore (device->events ("opus"), *searchingAt);
    ASSERT_TRUE (lastPacket);
    std::optional<uint32_t> ranDryAt;
    for (size_t i = 1; i < blocks().size() && ! ranDryAt; ++i)
        if (blocks()[i].underruns != blocks()[i - 1].underruns)
            ranDryAt = blocks()[i].endMs;
    const auto lastReply = lastBefore (device->events ("claimreply"), *searchingAt);
    ASSERT_TRUE (lastReply);
    const auto timeoutMs = msBetween (lastReply->atMs, *searchingAt);
    const auto claimsUnanswered = countWithin (device->events ("claim"), lastReply->atMs, *searchingAt);

    // Away for ten seconds from the moment it fell silent.
    const auto searchingFrom = blocks().size();
    ASSERT_TRUE (playUntilMs ([&] { return msBetween (vanished->atMs, blocks().back().endMs) >= 10000; }, 11.0));
    const auto searchingTo = blocks().size();
    const auto discoversWhileAway = countWithin (device->events ("discover"), *searchingAt, blocks().back().endMs);

    ASSERT_TRUE (commandDevice ("silent", "off"));
    ASSERT_TRUE (commandDevice ("audio", "on"));
    const auto back = commandDevice ("announce", "on");
    ASSERT_TRUE (back);

    const auto connectedAt = playUntilState (TransportState::Connected, 4.0);
    ASSERT_TRUE (connectedAt) << describe();
    const auto heardAt = playUntilHeard (3.0);
    ASSERT_TRUE (heardAt) << describe();
    const auto grant = firstAfter (device->events ("claimreply"), back->atMs, granted);
    ASSERT_TRUE (grant);

    const auto heardFrom = blocks().size();
    playFor (1.0);
    const auto heardTo = blocks().size();
    const auto counted = finishRun();
    const auto networkLosses = kernelDropsSince();

    const auto account = accountFor (device->events());
    const auto all = factsOf (0, blocks().size());
    const auto away = factsOf (searchingFrom, searchingTo);
    const auto heard = factsOf (heardFrom, heardTo);

    printFigures ("DeviceVanishesForTenSecondsAndComesBack",
                  { { "ran_dry_after_last_packet_ms", ranDryAt ? std::to_string (msBetween (lastPacket->atMs, *ranDryAt)) : std::string ("never") },
                    { "timeout_after_last_reply_ms", std::to_string (timeoutMs) },
                    { "claims_unanswered", std::to_string (claimsUnanswered) },
                    { "discovers_while_away", std::to_string (discoversWhileAway) },
                    { "connected_after_return_ms", std::to_string (msBetween (back->atMs, *connectedAt)) },
                    { "heard_after_grant_ms", std::to_string (msBetween (grant->atMs, *heardAt)) },
                    { "device_sent", std::to_string (account.sent) } },
                  runFigures (counted, all, heard, account));

    // Given up 3,500 ms after the last reply (the reply is stamped as it leaves the device, the
    // plug-in's turn may have started a moment before it arrived), having claimed on meanwhile.
    EXPECT_GE (timeoutMs, 3450) << describe();
    EXPECT_LE (timeoutMs, 4500) << describe();
    EXPECT_GE (claimsUnanswered, 2u);

    // While away: searching the whole time, silent, and still asking for devices every second.
    EXPECT_EQ (away.soundingDisconnected, 0u);
    EXPECT_GE (discoversWhileAway, 5u);
    for (size_t i = searchingFrom; i < searchingTo; ++i)
        ASSERT_EQ (blocks()[i].after, TransportState::Searching) << "block " << i - searchingFrom << " while away";

    // Back: found by the next discovery round (once a second), claimed at once, heard once primed.
    EXPECT_LE (msBetween (back->atMs, *connectedAt), 2000) << describe();
    EXPECT_GE (msBetween (grant->atMs, *heardAt), 299) << describe();
    EXPECT_LE (msBetween (grant->atMs, *heardAt), 1500) << describe();
    EXPECT_TRUE (processor->getStatusText() == "Connected | " + deviceShown) << processor->getStatusText();

    EXPECT_EQ (heard.notConnected, 0u) << describe();
    EXPECT_EQ (heard.connectedButNotPlaying, 0u) << describe();
    EXPECT_EQ (all.notFinite, 0u);
    EXPECT_EQ (all.outOfRange, 0u);
    EXPECT_EQ (all.soundingDisconnected, 0u);

    // The stream was taken up afresh: nothing counts as lost across the ten seconds. The reader
    // ran dry once, 308 ms after the last packet and before the 500 ms stall flushed it.
    expectStreamCounted (account, networkLosses);
    EXPECT_EQ (counted.lost, 0u) << describe();
    expectUnderruns (counted.under, 1u, account, all);
    EXPECT_EQ (counted.drop, 0u) << describe();
    EXPECT_EQ (counted.trim, 0u) << describe();
    EXPECT_EQ (counted.io, 0u) << describe();
}

// Another instance holds the Return direction for a while: the device answers busy, the
// plug-in shows it and stays silent, ignoring the packets still on their way; once the direction
// is free its next claim is granted and it is heard again.
TEST_F (Fault, BusyDirectionIsSilentAndFreeAgainIsHeard)
{
    startRun ({});
    ASSERT_TRUE (playUntilHeard (5.0)) << describe();
    noteKernelDropsBefore();
    playFor (1.0);

    const auto busy = commandDevice ("busy", "on");
    ASSERT_TRUE (busy);
    const auto busySeenAt = playUntilState (TransportState::DirectionBusy, 3.0);
    ASSERT_TRUE (busySeenAt) << describe();
    EXPECT_EQ (processor->getStatusText(), "Device direction is in use by another instance | " + deviceShown);

    // Long enough for the device to let the plug-in's hold lapse (3,000 ms) and stop streaming.
    const auto busyFrom = blocks().size();
    playFor (4.0);
    const auto busyTo = blocks().size();
    const auto busyReplies = countWithin (device->events ("claimreply"), *busySeenAt, blocks().back().endMs);

    const auto free = commandDevice ("busy", "off");
    ASSERT_TRUE (free);
    const auto connectedAt = playUntilState (TransportState::Connected, 3.0);
    ASSERT_TRUE (connectedAt) << describe();
    const auto heardAt = playUntilHeard (3.0);
    ASSERT_TRUE (heardAt) << describe();
    const auto grant = firstAfter (device->events ("claimreply"), free->atMs, granted);
    ASSERT_TRUE (grant);

    const auto heardFrom = blocks().size();
    playFor (1.0);
    const auto heardTo = blocks().size();
    const auto counted = finishRun();
    const auto networkLosses = kernelDropsSince();

    const auto account = accountFor (device->events());
    const auto all = factsOf (0, blocks().size());
    const auto whileBusy = factsOf (busyFrom, busyTo);
    const auto heard = factsOf (heardFrom, heardTo);

    printFigures ("BusyDirectionIsSilentAndFreeAgainIsHeard",
                  { { "busy_seen_after_command_ms", std::to_string (msBetween (busy->atMs, *busySeenAt)) },
                    { "busy_replies", std::to_string (busyReplies) },
                    { "packets_ignored_while_busy", std::to_string (account.unheard) },
                    { "connected_after_free_ms", std::to_string (msBetween (free->atMs, *connectedAt)) },
                    { "heard_after_grant_ms", std::to_string (msBetween (grant->atMs, *heardAt)) },
                    { "device_sent", std::to_string (account.sent) } },
                  runFigures (counted, all, heard, account));

    // The next claim (once a second) brought the busy reply; busy replies kept the device from
    // timing out.
    EXPECT_LE (msBetween (busy->atMs, *busySeenAt), 2000) << describe();
    EXPECT_GE (busyReplies, 3u);
    for (size_t i = busyFrom; i < busyTo; ++i)
        ASSERT_EQ (blocks()[i].after, TransportState::DirectionBusy) << "block " << i - busyFrom << " while busy";
    EXPECT_EQ (whileBusy.soundingDisconnected, 0u);

    // The device went on streaming to its lapsing holder for a while: those packets were not
    // played and not counted.
    EXPECT_GT (account.unheard, 10u);
    size_t stopsWhileBusy = 0;
    for (const auto& e : device->events ("stream"))
        if (e.text ("state") == "off" && msBetween (busy->atMs, e.atMs) >= 0 && msBetween (e.atMs, free->atMs) >= 0)
            ++stopsWhileBusy;
    EXPECT_EQ (stopsWhileBusy, 1u) << "the device stops streaming once the plug-in's hold lapses";

    EXPECT_LE (msBetween (free->atMs, *connectedAt), 2000) << describe();
    EXPECT_GE (msBetween (grant->atMs, *heardAt), 299) << describe();
    EXPECT_LE (msBetween (grant->atMs, *heardAt), 1500) << describe();

    EXPECT_EQ (heard.notConnected, 0u) << describe();
    EXPECT_EQ (heard.connectedButNotPlaying, 0u) << describe();
    EXPECT_EQ (all.notFinite, 0u);
    EXPECT_EQ (all.outOfRange, 0u);
    EXPECT_EQ (all.soundingDisconnected, 0u);

    // Busy flushed the reader without an underrun, and the stream was taken up afresh.
    expectStreamCounted (account, networkLosses);
    EXPECT_EQ (counted.lost, 0u) << describe();
    expectUnderruns (counted.under, 0u, account, all);
    EXPECT_EQ (counted.drop, 0u) << describe();
    EXPECT_EQ (counted.trim, 0u) << describe();
    EXPECT_EQ (counted.io, 0u) << describe();
}
