#include "NamedCase.h"
#include "Probes.h"
#include "ReturnStreamFixture.h"

namespace
{
struct RateCase : NamedCase
{
    double rate;
};

class ReturnSteadyStream : public ReturnStreamTest,
                           public ::testing::WithParamInterface<RateCase>
{
};
} // namespace

// A clean stream from a device whose clock keeps time, at each host rate: the track is silent
// until the reader has primed (neither its own input, which PacedHost sets to a constant 0.25,
// nor anything else comes through), and then two seconds play without the ring running dry or
// being trimmed, without a packet lost or a block dropped, and the transport stays connected.
// What the track sounds like, tone, level and steadiness, is measured on the built bundle
// (tests/bundle_e2e), which cannot see these counters.
TEST_P (ReturnSteadyStream, PlaysWithoutUnderrunTrimOrLoss)
{
    const auto& c = GetParam();
    startSession ({ "--tone-hz", "1000", "--tone-right-hz", "1500", "--tone-dbfs", "-12" }, c.rate, 480, 0.0f);
    ASSERT_TRUE (playUntilPrimed()) << describe();
    EXPECT_EQ (soundingBlocksBeforePriming, 0) << describe();

    // The fade-in after priming lasts 96 output frames; 100 ms is well past it.
    playFor (0.1);

    const auto underrunsBefore = ring().underruns.load();
    const auto trimsBefore = ring().trims.load();
    playFor (2.0);

    EXPECT_EQ (ring().underruns.load(), underrunsBefore) << describe();
    EXPECT_EQ (ring().trims.load(), trimsBefore) << describe();
    EXPECT_EQ (TransportProbe::network (processor->transport).lostPackets.load(), 0u) << describe();
    EXPECT_EQ (TransportProbe::network (processor->transport).droppedBlocks.load(), 0u) << describe();
    EXPECT_EQ (TransportProbe::network (processor->transport).state.load(), TransportState::Connected) << describe();
}

INSTANTIATE_TEST_SUITE_P (HostRates, ReturnSteadyStream,
                          ::testing::Values (RateCase { { "At48000" }, 48000.0 },
                                             RateCase { { "At44100" }, 44100.0 },
                                             RateCase { { "At96000" }, 96000.0 }),
                          CaseName());
