#include "DriftSimulation.h"

#include "NamedCase.h"
#include "returnpath/PlaybackRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

// The drift control as a closed loop: a device clock off by up to 1,000 ppm, the host rates and
// block sizes of real hosts, ten simulated minutes a case (see DriftSimulation.h).
//
// What the loop should do follows from its constants. Fills are in ring samples, both channels
// counted; the device makes 96,000 of them a second.
//
// Rest point. The host takes frames as fast as the device makes them when step = baseStep (1 + p),
// p being the device's clock error. The step steers towards (1 + err) baseStep with
// err = (fill - 29,568) 2e-6, so the fill comes to rest p / 2e-6 samples off the target: half a
// sample per ppm, +-100 at 200 ppm, +-500 at 1,000 ppm. The error saturates 1,000 samples off
// (+-2,000 ppm), so 1,000 ppm is within its reach.
//
// Band. The drift control sees the fill at block starts. Frames land 1,920 samples at a time, so
// what it sees saws 1,920 wide around the rest point: +-960. At +-1,000 ppm the outer teeth reach
// past the saturation point, where the error stops growing, and the centre moves out until the
// clipped error averages p again: to about 575 instead of 500. Block starts sample the sawtooth
// unevenly (only 15 phases with 64-sample blocks at 48 kHz, where a frame period is exactly 15
// blocks; slowly beating ones otherwise), which moves what the servo sees by some tens of
// samples more. So: rest point +-1,200.
//
// Settling. Near its rest point the fill answers with time constant 1 / (96,000 x 2e-6) = 5.2 s;
// the step's smoothing (2 % a block: 50 blocks, at most 2.3 s here, with 2,048 samples at
// 44.1 kHz) makes the loop second order, damping ratio 0.75 or more, whose slowest mode decays at
// least that fast. Further off, the step is at its limit and the fill moves (0.002 - p) 96,000
// samples a second at most. Playback starts in the first block that sees the priming fill; while
// the block before waited, every frame of one block period landed, so the fill starts up to that
// many frames above the 15 (28,800 samples) that lie just below the target: with 2,048-sample
// blocks, three frames, 4,992 samples above the target. Settled: once the step has swung to its
// limit (three smoothing time constants), that excess is drained at the limit and five time
// constants (26 s) have brought the rest within 1 % of the rest point.
//
// Mean step. From then on the host takes what the device makes, less the change of the fill
// between the ends of the run. The frames counted saw the same sawtooth the fill does, so only
// the movement of its centre counts: the slowly beating sampling makes the step wander by some
// ppm over tens of seconds, which moves the centre by tens of samples, 40 at most. Against the
// 5e7 samples of the rest of a ten-minute run that is 0.8 ppm; the reader's float phase rounds
// each advance by at most 1.2e-7 more. So the mean step lies within about 1 ppm of the clock ratio.
//
// Sanitizer builds (FARROW_DRIFT_SHORT_RUNS), 10 to 100 times slower here, look for memory faults
// and undefined behaviour, which a short run finds as well as a long one (the ring's indices wrap
// every 0.7 s): there each case runs only as long as its checks need, a minute past settling or
// half a minute past the recovery it allows, and the mean step's tolerance grows to match.
#ifndef FARROW_DRIFT_SHORT_RUNS
 #define FARROW_DRIFT_SHORT_RUNS 0
#endif

namespace
{
namespace sim = driftSimulation;

constexpr double target = PlaybackRing::targetFill;
constexpr double frameSamples = PlaybackRing::packetSamples;
constexpr double framePeriod = 0.02;           // s, of the device's clock
constexpr double samplesPerSecond = 96000.0;   // the device's, into the ring
constexpr double stepLimit = 0.002;            // the most the step bends away from baseStep
constexpr double linearRange = 1000.0;         // samples off the target where the error saturates
constexpr double fillTimeConstant = 1.0 / (samplesPerSecond * 2e-6); // 5.2 s
constexpr double bandHalfWidth = 1200.0;
constexpr double centreWander = 40.0;          // samples
constexpr double phaseRounding = 1.2e-7;       // relative, per advance of the reader
constexpr bool shortRuns = FARROW_DRIFT_SHORT_RUNS != 0;

// Ten simulated minutes, or in a sanitizer build what the checks need.
int runSeconds (double needed)
{
    return shortRuns ? static_cast<int> (std::ceil (needed)) : 600;
}

double meanStepTolerancePpm (double observedSeconds)
{
    return (centreWander / (samplesPerSecond * observedSeconds) + phaseRounding) * 1e6;
}

double restingFill (int ppm)
{
    return target + ppm * 1e-6 / 2e-6;
}

sim::Observation observe (int ppm, double from)
{
    const auto centre = restingFill (ppm);
    return { static_cast<uint32_t> (centre - bandHalfWidth), static_cast<uint32_t> (centre + bandHalfWidth), from };
}

double blockSeconds (int hostRate, int blockSize)
{
    return static_cast<double> (blockSize) / hostRate;
}

// The step's smoothing: 2 % a block, so its time constant is 50 blocks.
double smoothingSeconds (int hostRate, int blockSize)
{
    return 50.0 * blockSeconds (hostRate, blockSize);
}

// How fast the step, at its limit, moves the fill towards its rest point, when the device's
// clock error of p ppm works against it (for a fill above its rest point: a fast device).
double fillRateAtLimit (double againstPpm)
{
    return (stepLimit - againstPpm * 1e-6) * samplesPerSecond;
}

// From the start of a run: priming (16 frames and the block that sees them), the step's swing to
// its limit, draining what the block before playback let in beyond the error's linear range, then
// five time constants.
double settleSeconds (int ppm, int hostRate, int blockSize)
{
    const auto block = blockSeconds (hostRate, blockSize);
    const auto framesInABlock = std::ceil (block * (1.0 + ppm * 1e-6) / framePeriod);
    const auto excess = (15.0 + framesInABlock) * frameSamples - target;

    return 16 * framePeriod + block + std::max (0.0, excess - linearRange) / fillRateAtLimit (ppm)
         + 3.0 * smoothingSeconds (hostRate, blockSize) + 5.0 * fillTimeConstant;
}

double baseStepFor (int hostRate)
{
    return static_cast<double> (static_cast<float> (static_cast<double> (sim::deviceRate) / hostRate));
}

// Whatever happens, the step never bends the pitch by more than the drift control's limit.
void expectStepWithinLimit (const sim::Result& r, int hostRate)
{
    const auto base = baseStepFor (hostRate);
    EXPECT_GE (r.minStep, base * (1.0 - stepLimit) * (1.0 - 1e-6));
    EXPECT_LE (r.maxStep, base * (1.0 + stepLimit) * (1.0 + 1e-6));
}

// When the fill last left the band, or the start of playback if it never did.
double inBandFrom (const sim::Result& r)
{
    return std::max (r.lastOutOfBand, r.primedAt);
}

struct SteadyCase : NamedCase
{
    int ppm;
    int hostRate;
    int blockSize;
};

class DriftLoop : public testing::TestWithParam<SteadyCase>
{
};

TEST_P (DriftLoop, HoldsTheFillNearItsRestPointAndFollowsTheDeviceClock)
{
    const auto& c = GetParam();
    const auto settled = settleSeconds (c.ppm, c.hostRate, c.blockSize);
    const auto watch = observe (c.ppm, settled);
    const auto seconds = runSeconds (settled + 60.0);
    const auto r = sim::run ({ c.ppm, c.hostRate, c.blockSize, seconds, {} }, watch);

    const auto offPpm = (r.meanStep / r.clockRatio - 1.0) * 1e6;
    const auto tolerancePpm = meanStepTolerancePpm (seconds - settled);
    std::printf ("%+5d ppm, %5d Hz, %4d-sample blocks: in the band from %.1f s (settled by %.1f s), "
                 "then fill %u..%u (band %u..%u), lowest after a block %u, mean step %.7f "
                 "(%+.2f ppm of the clock ratio, %.2f allowed)\n",
                 c.ppm, c.hostRate, c.blockSize, inBandFrom (r), settled, r.minFill, r.maxFill,
                 watch.bandLow, watch.bandHigh, r.minFillAfterBlock, r.meanStep, offPpm, tolerancePpm);

    EXPECT_GE (r.primedAt, 0.0);
    EXPECT_GE (r.minFill, watch.bandLow);
    EXPECT_LE (r.maxFill, watch.bandHigh);
    EXPECT_NEAR (offPpm, 0.0, tolerancePpm);
    EXPECT_EQ (r.underruns, 0u);
    EXPECT_EQ (r.trims, 0u);
    EXPECT_EQ (r.refusedFrames, 0u);
    expectStepWithinLimit (r, c.hostRate);
}

// Every clock error, host rate and block size at least once; 96 kHz with 64-sample blocks has the
// most blocks per frame, 44.1 kHz with 2,048 the slowest step smoothing, and 2,048 with a fast
// device the longest start; at 48 kHz with 64, a frame period is exactly 15 blocks, so packets
// and blocks fall due at the same instants.
INSTANTIATE_TEST_SUITE_P (
    Clocks, DriftLoop,
    testing::Values (SteadyCase { { "Exact48kHz64" }, 0, 48000, 64 },
                     SteadyCase { { "Exact44kHz512" }, 0, 44100, 512 },
                     SteadyCase { { "Fast200Ppm44kHz64" }, 200, 44100, 64 },
                     SteadyCase { { "Slow200Ppm96kHz2048" }, -200, 96000, 2048 },
                     SteadyCase { { "Fast1000Ppm96kHz64" }, 1000, 96000, 64 },
                     SteadyCase { { "Slow1000Ppm96kHz512" }, -1000, 96000, 512 },
                     SteadyCase { { "Fast1000Ppm48kHz2048" }, 1000, 48000, 2048 },
                     SteadyCase { { "Slow1000Ppm44kHz2048" }, -1000, 44100, 2048 }),
    CaseName());

// A disturbance a minute in, once the loop has settled, how long the fill may stay out of the
// band afterwards (counted from the disturbance's start) and the underruns it must cause.
struct TroubleCase : NamedCase
{
    int ppm;
    int hostRate;
    int blockSize;
    sim::Trouble trouble;
    double recoverWithin; // s
    uint32_t underruns;
};

constexpr uint32_t troubleAt = 3000; // the device's frame number: a minute in

// The fill is `frames` frames off its rest point: the step wins them back at its limit, after
// swinging there, and closes in on the rest point over three time constants.
double refillSeconds (uint32_t frames, double againstPpm, int hostRate, int blockSize)
{
    return frames * frameSamples / fillRateAtLimit (againstPpm) + 3.0 * smoothingSeconds (hostRate, blockSize)
         + 3.0 * fillTimeConstant;
}

constexpr auto lateBurst = sim::Trouble::Kind::lateBurst;
constexpr auto deviceSilent = sim::Trouble::Kind::deviceSilent;
constexpr auto hostStall = sim::Trouble::Kind::hostStall;

class DriftLoopTrouble : public testing::TestWithParam<TroubleCase>
{
};

TEST_P (DriftLoopTrouble, ComesBackIntoTheBandInTime)
{
    const auto& c = GetParam();
    const auto watch = observe (c.ppm, 0.0);
    const auto startedAt = troubleAt * framePeriod / (1.0 + c.ppm * 1e-6);
    const auto seconds = runSeconds (startedAt + c.recoverWithin + 30.0);
    const auto r = sim::run ({ c.ppm, c.hostRate, c.blockSize, seconds, c.trouble }, watch);

    const auto recovery = r.lastOutOfBand - startedAt;
    std::printf ("%+5d ppm, %5d Hz, %4d-sample blocks, %u frames of trouble: back in the band after "
                 "%.2f s (allowed %.2f s), fill after priming %u..%u, lowest after a block %u, %u underruns, %u trims\n",
                 c.ppm, c.hostRate, c.blockSize, c.trouble.packets, recovery, c.recoverWithin, r.minFill,
                 r.maxFill, r.minFillAfterBlock, r.underruns, r.trims);

    EXPECT_GT (r.lastOutOfBand, startedAt) << "the trouble should have shown in the fill";
    EXPECT_LE (recovery, c.recoverWithin);
    EXPECT_EQ (r.underruns, c.underruns);
    EXPECT_EQ (r.trims, 0u);
    EXPECT_EQ (r.refusedFrames, 0u);
    expectStepWithinLimit (r, c.hostRate);
}

// - Ten frames late, at once (also what the decoder makes of up to 15 lost packets: it conceals
//   them when the next one comes): the fill dips by 19,200 and is back when they land.
// - The device silent for 200 ms, then carrying on without catching up: the fill is 19,200 short
//   and the step wins that back at its limit; with the device 1,000 ppm slow that is the slowest
//   refill there is, 96 samples a second.
// - The host missing 200 ms of blocks: 19,200 too many, given back just as slowly with the device
//   1,000 ppm fast.
// - The device silent for a second: more than the ring holds, so it runs dry once and the reader
//   waits for the priming fill, which the resumed stream brings in 16 frames.
INSTANTIATE_TEST_SUITE_P (
    Disturbances, DriftLoopTrouble,
    testing::Values (
        TroubleCase { { "LateBurstOf10Frames" }, 0, 48000, 512, { lateBurst, troubleAt, 10 },
                      10 * framePeriod + blockSeconds (48000, 512), 0 },
        TroubleCase { { "DeviceSilent200msRunningSlow" }, -1000, 44100, 2048, { deviceSilent, troubleAt, 10 },
                      10 * framePeriod + refillSeconds (10, 1000, 44100, 2048), 0 },
        TroubleCase { { "HostStall200msDeviceRunningFast" }, 1000, 96000, 64, { hostStall, troubleAt, 10 },
                      10 * framePeriod + refillSeconds (10, 1000, 96000, 64), 0 },
        TroubleCase { { "DeviceSilent1s" }, 200, 48000, 64, { deviceSilent, troubleAt, 50 },
                      (50 + 16) * framePeriod + blockSeconds (48000, 64), 1 }),
    CaseName());
} // namespace
