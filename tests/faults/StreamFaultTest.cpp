// Faults of the return stream itself: packets lost, repeated, swapped and delayed on the way.
// Playback carries on through each, and the counters tell exactly what the device did.
#include "FaultRun.h"
#include "NamedCase.h"

namespace
{
// How much of each spoiling a run must show, so that it tests something.
struct AtLeast
{
    uint32_t drops = 0, repeats = 0, late = 0, longestGap = 0;
};

struct StreamFault : NamedCase
{
    std::vector<std::string> deviceOptions;
    AtLeast atLeast;
};

class StreamFaults : public FaultRun, public ::testing::WithParamInterface<StreamFault>
{
};

constexpr double playSeconds = 5.0;
} // namespace

TEST_P (StreamFaults, PlaybackCarriesOnAndTheCountersMatchTheDevice)
{
    const auto& c = GetParam();
    startRun (c.deviceOptions);

    const auto heardAt = playUntilHeard (5.0);
    ASSERT_TRUE (heardAt) << describe();
    noteKernelDropsBefore();
    const auto heardFrom = blocks().size();
    playFor (playSeconds);
    const auto heardTo = blocks().size();
    const auto counted = finishRun();
    const auto networkLosses = kernelDropsSince();

    const auto account = accountFor (device->events());
    const auto grants = device->events ("claimreply");
    ASSERT_FALSE (grants.empty());
    const auto primingMs = static_cast<int32_t> (*heardAt - grants.front().atMs);

    const auto run = factsOf (heardFrom, heardTo);
    const auto all = factsOf (0, blocks().size());

    printFigures (c.name,
                  { { "device_sent", std::to_string (account.sent) },
                    { "device_dropped", std::to_string (account.deviceDrops) },
                    { "repeats", std::to_string (account.repeats) },
                    { "late", std::to_string (account.late) },
                    { "concealed_frames", std::to_string (account.concealed) },
                    { "longest_gap", std::to_string (account.longestGap) },
                    { "kernel_drops", std::to_string (networkLosses) },
                    { "heard_after_grant_ms", std::to_string (primingMs) } },
                  runFigures (counted, all, run, account));

    // The run spoiled what it was meant to.
    EXPECT_GE (account.deviceDrops, c.atLeast.drops) << describe();
    EXPECT_GE (account.repeats, c.atLeast.repeats) << describe();
    EXPECT_GE (account.late, c.atLeast.late) << describe();
    EXPECT_GE (account.longestGap, c.atLeast.longestGap) << describe();

    // Playback started only once the reader had its 308 ms: the device paces its packets, so
    // the sixteenth leaves 300 ms after the first, which leaves at the grant.
    EXPECT_GE (primingMs, 299) << describe();
    EXPECT_LE (primingMs, 1500) << describe();

    // Every block came back with finite samples in range; from the first sound on, every block
    // was connected and playing: concealment carried playback through every hole.
    EXPECT_EQ (all.notFinite, 0u);
    EXPECT_EQ (all.outOfRange, 0u);
    EXPECT_EQ (all.soundingDisconnected, 0u);
    EXPECT_EQ (run.notConnected, 0u) << describe();
    EXPECT_EQ (run.connectedButNotPlaying, 0u) << describe();

    expectStreamCounted (account, networkLosses);
    EXPECT_EQ (counted.drop, 0u) << describe();
    expectUnderruns (counted.under, 0u, account, all);
    EXPECT_EQ (counted.trim, 0u) << describe();
    EXPECT_EQ (counted.io, 0u) << describe();
}

INSTANTIATE_TEST_SUITE_P (
    DeviceScenarios, StreamFaults,
    ::testing::Values (
        StreamFault { { "OnePercentEveryHundredth" }, { "--drop-every", "100" }, { 2, 0, 0, 1 } },
        StreamFault { { "FivePercentRandom" }, { "--drop-percent", "5", "--seed", "5" }, { 5, 0, 0, 1 } },
        // Across the wrap of the sequence number, about two seconds in; runs of two and more.
        StreamFault { { "TwentyPercentRandomAcrossTheWrap" },
                      { "--drop-percent", "20", "--seed", "20", "--first-sequence", "4294967200" },
                      { 30, 0, 0, 2 } },
        StreamFault { { "EveryThirdTwice" }, { "--duplicate-every", "3" }, { 0, 60, 0, 0 } },
        StreamFault { { "EveryFourthAfterItsSuccessor" }, { "--reorder-every", "4" }, { 0, 0, 45, 1 } },
        StreamFault { { "Jitter50ms" }, { "--jitter-ms", "50", "--seed", "9" }, { 0, 0, 0, 0 } }),
    CaseName());
