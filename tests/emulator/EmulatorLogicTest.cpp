// The emulator's decisions, without sockets: who holds a direction, which packets a scenario
// spoils and in what order they leave, how PcmAudio gaps are counted, and what the event lines
// look like to the test-side runner.
#include <gtest/gtest.h>

#include "ArrivalClock.h"
#include "ControlResponder.h"
#include "DatagramFlood.h"
#include "DevicePackets.h"
#include "DeviceEmulator.h"
#include "DirectionHolders.h"
#include "EmulatorCommand.h"
#include "EmulatorOptions.h"
#include "EventLine.h"
#include "OpusStreamer.h"
#include "PcmRecorder.h"
#include "StreamScenario.h"
#include "TestTone.h"
#include "WavWriter.h"
#include "wire/WireFormat.h"

#include <opus.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace
{
// Both plug-in endpoints share one address and differ only in port, so a test can tell its
// claimers apart by port alone, as it must when one socket is rebuilt on a new port.
const Endpoint plugInA { (10u << 24) | (200u << 16) | 1, 40001 };
const Endpoint plugInB { (10u << 24) | (200u << 16) | 1, 40002 };
// Short names for the two directions; each direction has a holder of its own.
constexpr uint16_t send = wire::directionSend;
constexpr uint16_t ret = wire::directionReturn;
} // namespace

TEST (DirectionHolders, ASessionHoldsADirectionWhileItKeepsClaiming)
{
    DirectionHolders h;
    // claim answers false when the claim is granted and true when it is refused as busy. A free
    // direction goes to its first claimer, here session 11 at 1000 ms.
    EXPECT_FALSE (h.claim (ret, 11, plugInA, 1000));
    EXPECT_TRUE (h.claim (ret, 22, plugInB, 1500)) << "another session is busy";
    EXPECT_FALSE (h.claim (send, 22, plugInB, 1500)) << "directions are held independently";
    EXPECT_EQ (h.holder (ret, 1500)->session, 11u);

    // The holder renews; the other session stays refused.
    EXPECT_FALSE (h.claim (ret, 11, plugInA, 3900));
    // 6899 is 2999 ms after the holder's renewal at 3900, so session 11 still holds the direction
    // and session 22 is still refused.
    EXPECT_TRUE (h.claim (ret, 22, plugInB, 6899));

    // 3000 ms after the holder's last claim the direction is free.
    EXPECT_FALSE (h.holder (ret, 6900).has_value());
    // At 6900 exactly 3000 ms have passed since the renewal, so the same claim that failed a
    // millisecond earlier is now granted and plugInB becomes the claimer.
    EXPECT_FALSE (h.claim (ret, 22, plugInB, 6900));
    EXPECT_EQ (h.holder (ret, 6900)->claimer, plugInB);
}

TEST (DirectionHolders, HolderFollowsItsClaimsToANewPortAndSurvivesTheClockWrap)
{
    DirectionHolders h;
    // 0xFFFFFF00 is 256 ms before the 32-bit millisecond clock wraps to 0.
    const uint32_t beforeWrap = 0xFFFFFF00u;
    EXPECT_FALSE (h.claim (ret, 11, plugInA, beforeWrap));
    // The same session claiming from another port counts as a renewal, not as a rival: it is
    // granted and the holder's endpoint moves to plugInB.
    EXPECT_FALSE (h.claim (ret, 11, plugInB, beforeWrap + 100));
    EXPECT_EQ (h.holder (ret, 50)->claimer, plugInB); // 100 + 50 + 156 ms later, across the wrap

    const uint32_t last = beforeWrap + 100;
    // Both times wrap past zero, yet the holder is judged by elapsed time alone: 2999 ms after the
    // last claim it is still held, and at 3000 ms it is free, the same limit as in the test above.
    EXPECT_TRUE (h.holder (ret, last + 2999).has_value());
    EXPECT_FALSE (h.holder (ret, last + 3000).has_value());

    // forget drops the holder at once, so the direction is free even 1 ms after the last claim.
    h.forget();
    EXPECT_FALSE (h.holder (ret, last + 1).has_value());
}

TEST (ControlResponder, AnswersFollowTheScenario)
{
    struct Case
    {
        const char* what;
        ControlResponder::Scenario scenario;
        uint32_t firstSession, secondSession;
        bool answered;
        uint32_t secondReplySession;
        uint16_t secondFlags;
    };
    // Each case claims the return direction for the first session from plugInA at 0 ms and for the
    // second from plugInB at 10 ms, then checks only the second answer. A busy answer carries the
    // direction with 0x8000 set. In the wrong-session case the reply's session is the claimed 5
    // XORed with 0xFF.
    const Case cases[] = {
        { "second session of the return direction is busy", {}, 5, 6, true, 6, ret | 0x8000 },
        { "the holder itself is never busy", {}, 5, 5, true, 5, ret },
        { "always busy", { false, true, true, 0 }, 5, 5, true, 5, ret | 0x8000 },
        { "wrong session", { false, false, true, 0xFF }, 5, 5, true, 5 ^ 0xFFu, ret },
        { "silent", { true, false, true, 0 }, 5, 6, false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh responder for each case, so that no holder carries over from the case before it.
        ControlResponder r ("Studio-00A1F3", 77, {}, c.scenario);
        r.answerClaim (ret, c.firstSession, plugInA, 0);
        const auto second = r.answerClaim (ret, c.secondSession, plugInB, 10);
        ASSERT_EQ (second.has_value(), c.answered);
        if (c.answered)
        {
            EXPECT_EQ (second->session, c.secondReplySession);
            EXPECT_EQ (second->flags, c.secondFlags);
        }
    }
}

TEST (ControlResponder, AStreamGoesOnlyToAGrantedReturnClaimer)
{
    ControlResponder r ("Studio-00A1F3", 77, {}, {});
    // A claim on the send direction never makes its claimer the target of the return stream.
    r.answerClaim (send, 5, plugInA, 0);
    EXPECT_FALSE (r.returnHolder (0).has_value());

    r.answerClaim (ret, 6, plugInB, 0);
    // Session 5 is refused as busy here, so plugInB stays the return holder and keeps the stream.
    r.answerClaim (ret, 5, plugInA, 0); // busy: does not take the stream over
    ASSERT_TRUE (r.returnHolder (0).has_value());
    EXPECT_EQ (r.returnHolder (0)->claimer, plugInB);

    r.scenario().busy = true;
    // After restart with busy set, the earlier holder plugInB no longer holds the return
    // direction, and the busy answer to session 5 grants nothing either.
    r.restart (78);
    r.answerClaim (ret, 5, plugInA, 0);
    EXPECT_FALSE (r.returnHolder (0).has_value()) << "a busy answer grants nothing";
}

TEST (ControlResponder, DiscoverIsAnsweredForTheDeviceAndItsExtras)
{
    // The extras are given only by their sessions, 100 and 200. They are answered after the device
    // itself, named Extra-000001 and Extra-000002 in that order.
    ControlResponder r ("Studio-00A1F3", 77, { 100, 200 }, {});
    const auto a = r.answerDiscover();
    ASSERT_EQ (a.size(), 3u);
    EXPECT_EQ (a[0].name, "Studio-00A1F3");
    EXPECT_EQ (a[0].session, 77u);
    EXPECT_EQ (a[1].name, "Extra-000001");
    EXPECT_EQ (a[2].name, "Extra-000002");
    EXPECT_EQ (a[2].session, 200u);

    // setSession changes the session that Discover reports without a restart; the name stays as it
    // was.
    r.setSession (78);
    EXPECT_EQ (r.answerDiscover()[0].session, 78u);
    // With announce off, nothing at all is answered, the extras included.
    r.scenario().announce = false;
    EXPECT_TRUE (r.answerDiscover().empty());
}

TEST (DevicePackets, EveryMalformedVariantIsRejectedAndTheRealOnesPass)
{
    uint8_t buffer[device::packetBufferSize];
    // Each variant is clipped to receiveBufferSize before parsing, as a socket read with that
    // buffer would clip it, so an oversized variant is judged on what the receiver actually sees.
    for (uint32_t v = 0; v < device::malformedVariants; ++v)
    {
        SCOPED_TRACE (v);
        const int size = device::buildMalformed (buffer, v, 1234);
        ASSERT_LE (size, device::packetBufferSize);
        PacketHeader h;
        EXPECT_FALSE (parsePacket (buffer, std::min (size, wire::receiveBufferSize), h));
    }

    PacketHeader h;
    // 64 characters is the longest name the options accept for an Announce (65 is rejected below).
    // The check reads the payload back from 28 bytes into the buffer.
    const std::string longest (64, 'x');
    ASSERT_TRUE (parsePacket (buffer, device::buildAnnounce (buffer, 9, longest), h));
    EXPECT_EQ (h.type, static_cast<uint8_t> (PacketType::Announce));
    EXPECT_EQ (std::string (reinterpret_cast<char*> (buffer + 28), h.payloadLength), longest);

    // A claim reply's flags come through parsing unchanged, the busy bit 0x8000 included.
    ASSERT_TRUE (parsePacket (buffer, device::buildClaimReply (buffer, 9, ret | 0x8000), h));
    EXPECT_EQ (h.flags, ret | 0x8000);

    const uint8_t payload[512] {};
    // A 512-byte payload is the largest the streamer is held to below, and 0xFFFFFFFF is the last
    // sequence number before the wrap; both must still parse.
    ASSERT_TRUE (parsePacket (buffer, device::buildOpusAudio (buffer, 9, 0xFFFFFFFFu, 5, payload, 512), h));
    EXPECT_EQ (h.sequence, 0xFFFFFFFFu);
}

TEST (StreamPacer, PeriodFollowsTheDriftAndDueTimesDoNotAccumulateError)
{
    StreamPacer fast (20, 100.0);
    // At +100 ppm the device clock runs fast, so the period shrinks to 20 ms / 1.0001, about
    // 19.998 ms. At -50 ppm it grows to 20 ms / 0.99995.
    EXPECT_DOUBLE_EQ (fast.periodNs(), 20.0e6 / 1.0001);
    StreamPacer slow (20, -50.0);
    EXPECT_DOUBLE_EQ (slow.periodNs(), 20.0e6 / 0.99995);

    // After an hour of packets the due time is still start + k * period, to the nanosecond.
    fast.start (1000);
    // 180,000 periods of 20 ms make 3600 s. The expected due time is one multiplication, rounded
    // once, so any rounding summed per step across the loop would make the two differ.
    for (int k = 0; k < 180000; ++k)
        fast.advance();
    EXPECT_EQ (fast.nextDueNs(), 1000 + std::llround (180000 * (20.0e6 / 1.0001)));
}

namespace
{
// Runs the streamer on a simulated clock and notes what it sends and drops, in order.
struct Recording : OpusStreamer::Sink
{
    std::vector<std::string> log; // "5" for a sent packet, "-5" for a dropped one
    std::vector<int> sizes;
    std::vector<std::vector<uint8_t>> payloads;

    // Keeps the sequence, the size and a copy of the bytes of each packet, so tests can check the
    // order and decode the audio afterwards.
    void sendOpus (uint32_t sequence, const uint8_t* payload, int size) override
    {
        log.push_back (std::to_string (sequence));
        sizes.push_back (size);
        payloads.emplace_back (payload, payload + size);
    }
    void droppedOpus (uint32_t sequence) override { log.push_back ("-" + std::to_string (sequence)); }
    // A stream failure fails the running test at once, with the streamer's own message.
    void streamFailed (const std::string& what) override { ADD_FAILURE() << what; }
};

Recording runStream (const LossSettings& loss, int packets, int frameMs = 20)
{
    // Only the loss settings and the frame length are set; everything else stays at the streamer's
    // defaults.
    OpusStreamer::Settings s;
    s.loss = loss;
    s.frameMs = frameMs;
    OpusStreamer streamer (s);
    EXPECT_TRUE (streamer.isReady()) << streamer.error();

    Recording r;
    int64_t now = 5000000000;
    streamer.start (now);
    // Step the clock 1 ms at a time so that jitter shows in the order of sends.
    const int64_t end = now + static_cast<int64_t> (packets) * frameMs * 1000000 + 2000000000;
    // The loop also stops once three entries per packet have been logged, which bounds a run whose
    // duplicates would otherwise keep adding to the log.
    for (; now <= end && static_cast<int> (r.log.size()) < packets * 3; now += 1000000)
        streamer.service (now, r);
    return r;
}

std::vector<std::string> firstOf (const std::vector<std::string>& log, size_t n)
{
    // Copies at most n entries, so a short log gives a short vector and the comparison fails with
    // a readable difference instead of reading past the end.
    return { log.begin(), log.begin() + static_cast<long> (std::min (n, log.size())) };
}
} // namespace

TEST (OpusStreamer, ScenariosSpoilTheRightPacketsInTheRightOrder)
{
    struct Case
    {
        const char* what;
        LossSettings loss;
        std::vector<std::string> expected;
    };
    const auto loss = [] (uint32_t first, uint32_t dropEvery, std::vector<uint32_t> dropSeq,
                          uint32_t duplicateEvery, uint32_t reorderEvery)
    {
        LossSettings l;
        l.firstSequence = first;
        l.dropEvery = dropEvery;
        l.dropSequences = std::move (dropSeq);
        l.duplicateEvery = duplicateEvery;
        l.reorderEvery = reorderEvery;
        return l;
    };
    // dropEvery N drops the Nth, 2Nth, … packet counted from the first sequence: with N = 4 those
    // are 3 and 7, and the listed 1 is dropped as well. From 100 with N = 3 they are 102 and 105.
    // duplicateEvery 3 repeats 2 and 5. reorderEvery 3 holds 2 until 3 has gone, and 5 until 6. In
    // the combined case 3 is dropped, yet the held 2 still follows its drop.
    const Case cases[] = {
        { "plain", loss (0, 0, {}, 0, 0), { "0", "1", "2", "3", "4", "5" } },
        { "drops use up their sequence numbers", loss (0, 4, { 1 }, 0, 0),
          { "0", "-1", "2", "-3", "4", "5", "6", "-7", "8" } },
        { "numbering starts at the first sequence", loss (100, 3, {}, 0, 0),
          { "100", "101", "-102", "103", "104", "-105" } },
        { "duplicates follow their original", loss (0, 0, {}, 3, 0),
          { "0", "1", "2", "2", "3", "4", "5", "5", "6" } },
        { "packet N goes out after N + 1", loss (0, 0, {}, 0, 3),
          { "0", "1", "3", "2", "4", "6", "5", "7" } },
        { "a held packet still goes when its successor is dropped", loss (0, 4, {}, 0, 3),
          { "0", "1", "-3", "2", "4", "6", "5", "-7", "9", "8" } },
        { "sequence wraps", loss (0xFFFFFFFEu, 0, {}, 0, 0), { "4294967294", "4294967295", "0", "1" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Twelve packets are more than any expected prefix above needs.
        const auto r = runStream (c.loss, 12);
        EXPECT_EQ (firstOf (r.log, c.expected.size()), c.expected);
    }
}

TEST (StreamScenario, RandomDropsHitTheirShareAndTheSamePacketsEveryRun)
{
    // Records 1-based packet numbers rather than sequences, so that runs starting at different
    // first sequences can be compared set against set.
    const auto dropsOf = [] (double percent, uint32_t seed, uint32_t first)
    {
        LossSettings l;
        l.dropPercent = percent;
        l.seed = seed;
        l.firstSequence = first;
        const StreamScenario scenario (l);
        std::set<uint32_t> numbers; // packet numbers, so runs from different first sequences compare
        for (uint32_t n = 1; n <= 20000; ++n)
            if (scenario.dropped (first + n - 1))
                numbers.insert (n);
        return numbers;
    };

    // The two ends are exact: 0 % drops nothing and 100 % drops all 20,000 packets.
    EXPECT_TRUE (dropsOf (0.0, 1, 0).empty());
    EXPECT_EQ (dropsOf (100.0, 1, 0).size(), 20000u);
    for (const double percent : { 1.0, 5.0, 20.0 })
    {
        SCOPED_TRACE (percent);
        const auto drops = dropsOf (percent, 1, 0);
        // 20,000 draws: the share lies within a few standard deviations of the chance.
        const double share = 100.0 * static_cast<double> (drops.size()) / 20000.0;
        // The tolerance is 0.5 points plus a tenth of the chance. At 20 % the share must lie
        // between 17.5 and 22.5, against a standard deviation of about 0.28 points for 20,000
        // draws.
        EXPECT_NEAR (share, percent, 0.5 + percent * 0.1);
        // The same seed drops the same packets on every run, and also when the sequence starts 256
        // before the wrap. Another seed gives another set.
        EXPECT_EQ (drops, dropsOf (percent, 1, 0));
        EXPECT_EQ (drops, dropsOf (percent, 1, 0xFFFFFF00u)) << "drawn by packet number, across the wrap";
        EXPECT_NE (drops, dropsOf (percent, 2, 0));
    }

    // A run of drops is as likely as chance says: at 20 % some packets go in twos and threes.
    const auto drops = dropsOf (20.0, 1, 0);
    // Counts each dropped packet whose successor was dropped too, so a run of three counts twice.
    int pairs = 0;
    for (const auto n : drops)
        pairs += drops.count (n + 1) != 0 ? 1 : 0;
    EXPECT_GT (pairs, 400); // expected 20,000 * 0.04 = 800
}

TEST (OpusStreamer, JitterDelaysPacketsButKeepsTheirOrder)
{
    LossSettings l;
    l.jitterMs = 60; // three packet periods: without the order rule packets would overtake
    l.seed = 7;
    // Seed 7 and 60 ms of jitter. The first 40 log entries must be exactly 0 to 39, so nothing
    // overtakes, is duplicated or dropped.
    const auto r = runStream (l, 40);
    ASSERT_GE (r.log.size(), 40u);
    for (size_t i = 0; i < 40; ++i)
        EXPECT_EQ (r.log[i], std::to_string (i));
}

TEST (OpusStreamer, PacketsFitTheWireAndDecodeToOneFrameOfTheTone)
{
    for (const int frameMs : { 20, 10 })
    {
        SCOPED_TRACE (frameMs);
        const auto r = runStream ({}, 25, frameMs);
        ASSERT_GE (r.payloads.size(), 25u);

        int error = 0;
        // A decoder at 48 kHz and two channels; 5760 samples per channel is 120 ms at 48 kHz, the
        // longest frame Opus decodes.
        auto* decoder = opus_decoder_create (48000, 2, &error);
        ASSERT_EQ (error, OPUS_OK);
        std::vector<opus_int16> pcm (5760 * 2);
        for (const auto& p : r.payloads)
        {
            ASSERT_GE (p.size(), 1u);
            ASSERT_LE (p.size(), 512u);
            // Each packet must decode to exactly one frame of 48 samples per millisecond: 960 at
            // 20 ms and 480 at 10 ms.
            EXPECT_EQ (opus_decode (decoder, p.data(), static_cast<opus_int32> (p.size()), pcm.data(), 5760, 0),
                       48 * frameMs);
        }
        opus_decoder_destroy (decoder);
    }
}

TEST (OpusStreamer, StopDiscardsWaitingPacketsAndRestartBeginsTheSequenceAgain)
{
    LossSettings l;
    l.firstSequence = 10;
    // 200 ms of jitter keeps packets waiting when the stop comes, so that there is something for
    // the stop to discard.
    l.jitterMs = 200;
    OpusStreamer::Settings s;
    s.loss = l;
    OpusStreamer streamer (s);
    Recording r;

    streamer.start (0);
    for (int64_t now = 0; now < 100000000; now += 1000000)
        streamer.service (now, r);
    const auto sentBeforeStop = r.log.size();
    const auto next = streamer.nextSequence();
    EXPECT_GT (next, 10u);

    streamer.stop();
    // A stopped streamer asks never to be woken, and a later service sends nothing, not even the
    // packets that were waiting.
    EXPECT_EQ (streamer.nextWakeNs(), INT64_MAX);
    streamer.service (1000000000, r);
    EXPECT_EQ (r.log.size(), sentBeforeStop);

    streamer.start (2000000000);
    streamer.service (2000000000, r);
    // The single service call at the new start numbers one packet, going on from where the paused
    // stream left off.
    EXPECT_EQ (streamer.nextSequence(), next + 1) << "a paused stream goes on with its numbering";

    streamer.restartSequence();
    // restartSequence puts the numbering back at the configured first sequence, 10.
    EXPECT_EQ (streamer.nextSequence(), 10u);
}

TEST (DatagramFlood, BurstsCarryTheRateWithoutRoundingItAway)
{
    DatagramFlood flood (1);
    const int64_t start = 7000000000;
    // Before any rate is set, nothing is due and no wake-up is asked for.
    EXPECT_EQ (flood.takeDue (start), 0u);
    EXPECT_EQ (flood.nextWakeNs(), INT64_MAX);

    // 1,234 a second in bursts every 10 ms: 12 or 13 each, exactly 1,234 a second in all.
    flood.setRate (1234, start);
    uint64_t total = 0;
    int bursts = 0;
    for (int64_t now = start; now < start + 1000000000; now += 1000000)
        if (const auto n = flood.takeDue (now); n != 0)
        {
            EXPECT_TRUE (n == 12 || n == 13) << n;
            total += n;
            ++bursts;
        }
    EXPECT_EQ (total, 1234u);
    EXPECT_EQ (bursts, 100);
    // The 100 bursts fill the first second, so the next one is due exactly 1 s after the start.
    EXPECT_EQ (flood.nextWakeNs(), start + 1000000000);

    // A late wake-up takes every burst it missed at once.
    EXPECT_EQ (flood.takeDue (start + 1000000000 + 45000000), 61u); // bursts 100 to 104
    // Asking again at the same moment gives nothing, since the missed bursts have already been
    // taken.
    EXPECT_EQ (flood.takeDue (start + 1000000000 + 45000000), 0u);

    // After a stall of more than a second the clock starts again rather than sending a flood of
    // its own.
    EXPECT_EQ (flood.takeDue (start + 5000000000), 12u);

    // Rate 0 switches the flood off entirely rather than leaving a rate of nothing running.
    flood.setRate (0, start);
    EXPECT_EQ (flood.takeDue (start + 6000000000), 0u);
    EXPECT_FALSE (flood.isOn());

    flood.setRate (DatagramFlood::maxRate + 1, start);
    // A rate above maxRate is capped at maxRate, so a burst carries a hundredth of it.
    EXPECT_EQ (flood.takeDue (start), DatagramFlood::maxRate / 100);
}

TEST (DatagramFlood, TargetsAreTheSourcesSeenLately)
{
    DatagramFlood flood (1);
    const uint32_t t = 0xFFFFFF00u; // the window holds across the wrap of the clock
    flood.noteSource (plugInA, t);
    flood.noteSource (plugInB, t + 1000);
    // Targets are listed in the order their sources were first seen.
    EXPECT_EQ (flood.targets (t + 1000), (std::vector<Endpoint> { plugInA, plugInB }));

    // The interface socket is rebuilt on a new port: the old one ages out, the new one joins.
    EXPECT_EQ (flood.targets (t + 1499), (std::vector<Endpoint> { plugInA, plugInB }));
    // A source ages out 1500 ms after it was last seen: plugInA, last seen at t, is still listed
    // at t + 1499 and gone at t + 1500.
    EXPECT_EQ (flood.targets (t + 1500), (std::vector<Endpoint> { plugInB }));
    const Endpoint rebuilt { plugInA.address, 40003 };
    flood.noteSource (rebuilt, t + 1600);
    EXPECT_EQ (flood.targets (t + 1600), (std::vector<Endpoint> { plugInB, rebuilt }));
    flood.noteSource (plugInB, t + 2400); // seen again: kept, and its age starts afresh
    // At t + 3000 plugInB was last seen 600 ms before, and rebuilt 1400 ms before, so both stay
    // listed.
    EXPECT_EQ (flood.targets (t + 3000), (std::vector<Endpoint> { plugInB, rebuilt }));

    // However many sources come and go, only the latest few are kept.
    for (uint16_t port = 1; port <= 40; ++port)
        flood.noteSource ({ plugInA.address, port }, t + 1700);
    // Forty new sources in the same millisecond leave only maxTargets entries.
    EXPECT_EQ (flood.targets (t + 1700).size(), DatagramFlood::maxTargets);
}

TEST (DatagramFlood, DatagramsReachEveryLayerOfTheChecks)
{
    DatagramFlood flood (3);
    uint8_t buffer[device::packetBufferSize];
    int parsed = 0, magicOnly = 0, oversized = 0;
    std::set<int> types;
    for (int i = 0; i < 3000; ++i)
    {
        const int size = flood.buildDatagram (buffer);
        ASSERT_GE (size, 0);
        ASSERT_LE (size, device::packetBufferSize);
        PacketHeader h;
        // Three layers: a datagram that parses, one that has the magic and version but fails the
        // later checks, and any other. Oversized datagrams are counted across all three.
        if (parsePacket (buffer, std::min (size, wire::receiveBufferSize), h))
        {
            ++parsed;
            types.insert (h.type);
        }
        else if (size >= 5 && wire::getU32 (buffer) == wire::magic && buffer[4] == wire::version)
            ++magicOnly;
        oversized += size > wire::maxDatagramSize ? 1 : 0;
    }
    // About a third of each kind.
    EXPECT_NEAR (parsed, 1000, 150);
    EXPECT_NEAR (magicOnly, 1000, 150);
    EXPECT_GT (oversized, 10);
    // The parsed datagrams between them cover six packet types.
    EXPECT_EQ (types.size(), 6u);
}

TEST (ArrivalClock, AStampReadLateIsPlacedByTheClocksRateNotTodaysOffset)
{
    // The wall clock runs 0.5 % fast, as while a time service slews it: a datagram stamped at
    // monotonic 5.1 s and read 300 ms later is placed at 5.1 s, not 1.5 ms before.
    const auto wallAt = [] (int64_t monotonicNs) { return 1700000000000000000 + monotonicNs * 1005 / 1000; };
    const auto at = [&] (int64_t monotonicNs) { return ArrivalClock::Reading { wallAt (monotonicNs), monotonicNs }; };

    ArrivalClock clock;
    clock.note (at (5000000000)); // when the socket was bound
    // The rate measured between the readings at 5.0 s and 5.4 s maps the stamp back to 5.1 s.
    // Subtracting only the offset at 5.4 s would give about 5.0985 s.
    EXPECT_NEAR (static_cast<double> (clock.monotonicOf (wallAt (5100000000), at (5400000000))), 5100000000.0, 1000.0);

    // Readings keep being taken: a second later the rate comes from the last second or two.
    EXPECT_NEAR (static_cast<double> (clock.monotonicOf (wallAt (6500000000), at (6600000000))), 6500000000.0, 1000.0);
    EXPECT_NEAR (static_cast<double> (clock.monotonicOf (wallAt (7000000000), at (7900000000))), 7000000000.0, 1000.0);

    // Too short a span to measure a rate, or a step of the wall clock: the plain offset.
    EXPECT_DOUBLE_EQ (ArrivalClock::rateBetween (at (5000000000), at (5050000000)), 1.0);
    // The wall clock moves 3 s while the monotonic clock moves 1 s, which is treated as a step, so
    // the rate is 1.0.
    EXPECT_DOUBLE_EQ (ArrivalClock::rateBetween ({ 1700000000000000000, 5000000000 }, { 1700000003000000000, 6000000000 }), 1.0);
    // Over a full second the measured rate is 1000 / 1005, the inverse of the wall clock's gain.
    EXPECT_NEAR (ArrivalClock::rateBetween (at (5000000000), at (6000000000)), 1000.0 / 1005.0, 1e-9);
}

TEST (TestTone, LevelIsInDbfsAndBlocksJoinWithoutAPhaseJump)
{
    TestTone whole (1000.0, 500.0, -12.0, 48000.0);
    TestTone parts (1000.0, 500.0, -12.0, 48000.0);
    EXPECT_EQ (whole.peak(), 8231); // 32767 * 10^(-12 / 20)

    // Interleaved stereo: 1920 frames, 40 ms at 48 kHz, take 3840 samples.
    std::vector<int16_t> a (1920 * 2), b (1920 * 2);
    whole.render (a.data(), 1920);
    parts.render (b.data(), 960);
    // The second half starts 960 frames, and so 1920 samples, into the buffer, and must carry on
    // the phase where the first half ended.
    parts.render (b.data() + 1920, 960);
    EXPECT_EQ (a, b);

    // 1000 Hz at 48 kHz: 48 samples a cycle; a quarter cycle in is the peak.
    EXPECT_EQ (a[2 * 12], 8231);
    // Frame 24 is half a cycle of 1000 Hz, so the left channel is at zero there. At 500 Hz a cycle
    // is 96 frames, so the same frame is a quarter cycle and the right channel peaks.
    EXPECT_EQ (a[2 * 24], 0);
    EXPECT_EQ (a[2 * 24 + 1], 8231) << "the right channel runs at 500 Hz";
}

TEST (PcmRecorder, GapsAreCountedAgainstTheExpectedSequence)
{
    struct Step
    {
        uint32_t session, sequence;
        int64_t gap;
    };
    // The gap is the received sequence minus the expected one: 14 against 12 gives 2, the late 12
    // against 15 gives -3, and the repeated 15 against 16 gives -1.
    const Step steps[] = {
        { 5, 10, 0 },           // the first packet
        { 5, 11, 0 },
        { 5, 14, 2 },           // 12 and 13 missing
        { 5, 12, -3 },          // late: does not pull the expectation back
        { 5, 15, 0 },
        { 5, 15, -1 },          // repeated
        { 6, 900, 0 },          // a new sender starts afresh
        { 6, 901, 0 },
        { 7, 0xFFFFFFFFu, 0 },
        { 7, 0, 0 },            // across the wrap
    };

    PcmRecorder r;
    const uint8_t samples[wire::pcmPayloadSize] {};
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.sequence);
        EXPECT_EQ (r.take (s.session, s.sequence, samples, sizeof samples), s.gap);
    }
    // Every packet counts, the late and the repeated ones included.
    EXPECT_EQ (r.packets(), 10u);
    EXPECT_EQ (r.gaps(), 3u);
}

TEST (WavWriter, FileIsAValidRecordingAfterEveryAppend)
{
    const auto path = ::testing::TempDir() + "emulator_wav_test.wav";
    PcmRecorder recorder;
    ASSERT_TRUE (recorder.openWav (path));

    uint8_t samples[wire::pcmPayloadSize];
    for (int i = 0; i < wire::pcmPayloadSize; ++i)
        samples[i] = static_cast<uint8_t> (i);

    for (int packet = 1; packet <= 2; ++packet)
    {
        // Each packet appends 1344 bytes… rather, one PCM payload of wire::pcmPayloadSize bytes,
        // after which the file must already be a complete recording.
        recorder.take (5, static_cast<uint32_t> (packet), samples, sizeof samples);

        // Read back while the recorder still has the file open.
        std::ifstream in (path, std::ios::binary);
        const std::vector<uint8_t> file ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        const auto dataBytes = static_cast<uint32_t> (packet * wire::pcmPayloadSize);
        // The file is a 44-byte header followed by the data so far, so the header's sizes must be
        // rewritten on every append.
        ASSERT_EQ (file.size(), 44u + dataBytes);

        uint8_t expected[44];
        WavWriter::writeHeader (expected, 48000, 1, dataBytes);
        EXPECT_EQ (std::vector<uint8_t> (file.begin(), file.begin() + 44), std::vector<uint8_t> (expected, expected + 44));
        EXPECT_EQ (std::vector<uint8_t> (file.end() - wire::pcmPayloadSize, file.end()),
                   std::vector<uint8_t> (samples, samples + wire::pcmPayloadSize));
    }

    uint8_t header[44];
    // The RIFF size is 36 plus the data bytes, since it counts everything after its own 8 bytes.
    WavWriter::writeHeader (header, 48000, 1, 1344);
    EXPECT_EQ (std::string (reinterpret_cast<char*> (header), 4), "RIFF");
    EXPECT_EQ (wire::getU32 (header + 4), 36u + 1344u);
    EXPECT_EQ (wire::getU16 (header + 20), 1u);      // PCM
    EXPECT_EQ (wire::getU16 (header + 22), 1u);      // mono
    EXPECT_EQ (wire::getU32 (header + 24), 48000u);
    // For mono 16-bit samples the byte rate is 48000 × 1 × 2, and each frame is 2 bytes.
    EXPECT_EQ (wire::getU32 (header + 28), 96000u);  // bytes per second
    EXPECT_EQ (wire::getU16 (header + 32), 2u);
    EXPECT_EQ (wire::getU16 (header + 34), 16u);
    std::remove (path.c_str());
}

TEST (EmulatorOptions, DefaultsAndRejectedValues)
{
    const auto defaults = parseOptions ({});
    ASSERT_TRUE (defaults.ok);
    EXPECT_EQ (defaults.options.name, "Studio-00A1F3");
    EXPECT_FALSE (defaults.options.session.has_value());
    EXPECT_EQ (defaults.options.toneHz, 1000.0);
    EXPECT_EQ (defaults.options.toneDbfs, -12.0);
    EXPECT_EQ (defaults.options.replyPort, 45678);

    // The session accepts hexadecimal, so 0x10 becomes 16. The drop list is comma-separated and
    // reaches the largest 32-bit sequence.
    const auto full = parseOptions ({ "--session", "0x10", "--drop-seq", "3,7,4294967295", "--drift-ppm", "-25.5", "--drop-percent", "12.5",
                                      "--reply-port", "45679", "--opus-frame-ms", "10", "--tone-right-hz", "500" });
    ASSERT_TRUE (full.ok) << full.error;
    EXPECT_EQ (full.options.session, 16u);
    EXPECT_EQ (full.options.dropSequences, (std::vector<uint32_t> { 3, 7, 0xFFFFFFFFu }));
    EXPECT_EQ (full.options.driftPpm, -25.5);
    EXPECT_EQ (full.options.dropPercent, 12.5);
    EXPECT_EQ (full.options.opusFrameMs, 10);
    EXPECT_EQ (full.options.toneRightHz, 500.0);

    // Each set fails for one reason: a missing or out-of-range number, an empty field in the drop
    // list, a value outside its allowed range, text where a number belongs, or an unknown option.
    const std::vector<std::vector<std::string>> rejected = {
        { "--session", "0" },               // a device session is never 0
        { "--session", "4294967296" },
        { "--session" },
        { "--name", "" },
        { "--name", std::string (65, 'x') }, // more than an Announce can carry
        { "--opus-frame-ms", "15" },
        { "--reorder-every", "1" },
        { "--drop-seq", "3,,4" },
        { "--drop-every", "-1" },
        { "--jitter-ms", "1001" },
        { "--drop-percent", "100.5" },
        { "--drop-percent", "-1" },
        { "--tone-dbfs", "3" },
        { "--tone-hz", "abc" },
        { "--frobnicate" },
    };
    for (const auto& args : rejected)
    {
        SCOPED_TRACE (args[0] + (args.size() > 1 ? " " + args[1] : std::string()));
        const auto parsed = parseOptions (args);
        EXPECT_FALSE (parsed.ok);
        EXPECT_FALSE (parsed.error.empty());
    }
}

TEST (EmulatorCommand, LinesOfStandardInput)
{
    using Kind = EmulatorCommand::Kind;
    struct Case
    {
        const char* line;
        Kind kind;
        uint32_t number;
        bool on;
    };
    // Whitespace around a command is ignored, and on/off must be spelled exactly. garbage accepts
    // at most 1000 and flood at most 100000, 0 included. A missing or extra word makes the line
    // invalid. An empty line is none rather than invalid, and number is 0 unless the command takes
    // one.
    const Case cases[] = {
        { "restart", Kind::restart, 0, false },
        { "  quit  ", Kind::quit, 0, false },
        { "session 4660", Kind::session, 4660, false },
        { "session 0", Kind::invalid, 0, false },
        { "silent on", Kind::silent, 0, true },
        { "busy off", Kind::busy, 0, false },
        { "announce off", Kind::announce, 0, false },
        { "audio on", Kind::audio, 0, true },
        { "garbage 12", Kind::garbage, 12, false },
        { "garbage 1001", Kind::invalid, 0, false },
        { "flood 100000", Kind::flood, 100000, false },
        { "flood 0", Kind::flood, 0, false },
        { "flood 100001", Kind::invalid, 0, false },
        { "flood", Kind::invalid, 0, false },
        { "silent maybe", Kind::invalid, 0, false },
        { "restart now", Kind::invalid, 0, false },
        { "dance", Kind::invalid, 0, false },
        { "", Kind::none, 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        const auto parsed = EmulatorCommand::parse (c.line);
        EXPECT_EQ (parsed.kind, c.kind);
        EXPECT_EQ (parsed.number, c.number);
        EXPECT_EQ (parsed.on, c.on);
    }
}

TEST (EventLine, RunnerReadsBackWhatTheEmulatorPrints)
{
    const uint8_t bytes[] = { 0x53, 0x4F, 0x00, 0xFF };
    EventLine line ("announce");
    // The name, with its spaces, '=' and '%', must come back unchanged, and the largest 32-bit
    // session and a negative gap must survive the printing.
    line.endpoint ("to", plugInA).text ("name", "My Studio=1 100%-00A1F3").number ("session", 4294967295u)
        .signedNumber ("gap", -3).hex ("hex", bytes, sizeof bytes);
    // No double space appears in the line, whatever the fields hold.
    EXPECT_EQ (line.line().find ("  "), std::string::npos);

    EmulatorEvent e;
    ASSERT_TRUE (EmulatorEvent::parse (line.line(), e));
    EXPECT_EQ (e.kind, "announce");
    // An endpoint is printed as address:port.
    EXPECT_EQ (e.text ("to"), "10.200.0.1:40001");
    EXPECT_EQ (e.text ("name"), "My Studio=1 100%-00A1F3");
    EXPECT_EQ (e.number ("session"), 4294967295u);
    EXPECT_EQ (e.text ("gap"), "-3");
    // Bytes are printed as lowercase hex, two digits each.
    EXPECT_EQ (e.text ("hex"), "534f00ff");
    // A key that is absent reads as empty text rather than failing.
    EXPECT_EQ (e.text ("missing"), "");
}
