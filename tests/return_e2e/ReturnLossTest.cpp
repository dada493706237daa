#include "NamedCase.h"
#include "Probes.h"
#include "ReturnStreamFixture.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace
{
// What the plug-in must have counted, worked out from the emulator's own report, event by event
// in the order it sent them. Every packet that reaches the plug-in carries a sequence number; one
// that lies after the newest taken so far (in wrapping arithmetic) is taken, and counts the
// numbers it skips as lost. A repeat, or a packet that arrives after its successor, is ignored;
// its number was already counted as lost when the successor skipped it.
struct StreamReport
{
    uint32_t sent = 0;            // "opus" events
    uint32_t dropped = 0;         // "opus-drop" events before the last packet sent
    uint32_t repeats = 0;
    uint32_t late = 0;

    uint32_t expectedRx() const { return sent - repeats - late; }
    uint32_t expectedLost() const { return dropped + late; }
};

StreamReport summarise (const std::vector<EmulatorEvent>& events)
{
    StreamReport report;
    std::set<uint32_t> seen;
    bool any = false;
    uint32_t newest = 0;
    uint32_t dropsSinceLastSend = 0, drops = 0;

    for (const auto& e : events)
    {
        if (e.kind == "opus-drop")
        {
            ++drops;
            ++dropsSinceLastSend;
            continue;
        }
        if (e.kind != "opus")
            continue;

        const auto sequence = static_cast<uint32_t> (e.number ("seq"));
        ++report.sent;
        dropsSinceLastSend = 0;

        if (! seen.insert (sequence).second)
            ++report.repeats;
        else if (any && static_cast<int32_t> (sequence - newest) < 0)
            ++report.late;
        else
        {
            newest = sequence;
            any = true;
        }
    }

    // A drop after the last packet sent has no successor that could reveal it.
    report.dropped = drops - dropsSinceLastSend;
    return report;
}

struct LossCase : NamedCase
{
    std::vector<std::string> deviceOptions;
    StreamReport atLeast; // how much of each spoiling the run must show, so that it tests something
};

class ReturnLoss : public ReturnStreamTest,
                   public ::testing::WithParamInterface<LossCase>
{
};
} // namespace

// "Lost" and "RX" match what the device dropped, repeated and swapped, also where the sequence
// number wraps round.
TEST_P (ReturnLoss, CountersMatchWhatTheDeviceDid)
{
    startSession (GetParam().deviceOptions, 48000.0, 480, 0.0f);
    ASSERT_TRUE (playUntilPrimed()) << describe();

    playFor (2.0);

    // Concealment has carried playback through the losses.
    EXPECT_TRUE (ring().playing) << describe();

    // Stop the stream and let its last packets land before counting.
    device->command ("audio off");
    ASSERT_TRUE (playUntil ([this] { return ! device->events ("stream").empty()
                                         && device->events ("stream").back().text ("state") == "off"; },
                            2.0))
        << describe();
    playFor (0.2);

    const auto report = summarise (device->events());
    const auto& atLeast = GetParam().atLeast;
    ASSERT_GE (report.sent, atLeast.sent) << describe();
    ASSERT_GE (report.dropped, atLeast.dropped) << describe();
    ASSERT_GE (report.repeats, atLeast.repeats) << describe();
    ASSERT_GE (report.late, atLeast.late) << describe();

    const auto t = TransportProbe::network (processor->transport);
    EXPECT_EQ (t.lostPackets.load(), report.expectedLost())
        << "dropped " << report.dropped << ", late " << report.late << describe();
    EXPECT_EQ (t.rxPackets.load(), report.expectedRx())
        << "sent " << report.sent << ", repeats " << report.repeats << ", late " << report.late << describe();
    EXPECT_EQ (t.droppedBlocks.load(), 0u) << describe();
}

INSTANTIATE_TEST_SUITE_P (
    DeviceScenarios, ReturnLoss,
    ::testing::Values (
        // Every ninth packet, and a run of seven across the wrap of the sequence number (packets
        // 27 to 33: 4294967292 to 4294967295 and 0 to 2); the stream starts 30 packets before
        // the wrap. Runs stay well short of the 500 ms after which the plug-in takes the stream
        // up afresh without counting, which scheduler stalls of the test machine must not reach.
        LossCase { { "DropsAcrossTheWrap" },
                   { "--first-sequence", "4294967266", "--drop-every", "9", "--drop-seq",
                     "4294967293,4294967294,4294967295,0,1,2" },
                   { 60, 15, 0, 0 } },
        LossCase { { "RepeatsAndSwaps" }, { "--duplicate-every", "5", "--reorder-every", "7" }, { 60, 0, 10, 8 } }),
    CaseName());
