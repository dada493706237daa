#pragma once

#include <cstdint>

// Linear resampling of the mono send signal from the host rate to 48 kHz.
//
// State is anything with the members resamplerPrimed (bool), prevIn (float), inSampleCount
// (uint64), nextOutTime (double) and rateRatio (double, host samples per 48 kHz sample, > 0);
// the processor passes itself, tests pass a small record.
//
// Input k since priming stands at time k; outputs stand at 0, r, 2r, ... An output comes out
// while the first input whose index reaches its time (less 1e-9) is fed, interpolated between
// that input and the one before it. The tolerance keeps an output that lands on an input within
// rounding (147.00000000000006 at 44.1 kHz) at that input instead of the next one. There is no
// low-pass filter: above 48 kHz the signal is plainly decimated.
namespace sendResampler
{
constexpr double timeTolerance = 1.0e-9;

// Feeds one input sample m; calls output (float) for every 48 kHz sample it completes.
template <typename State, typename Output>
void feed (State& s, float m, Output&& output)
{
    if (! s.resamplerPrimed)
    {
        // The first input after a reset is the output at time 0, unchanged.
        s.prevIn = m;
        s.resamplerPrimed = true;
        output (m);
        s.nextOutTime = s.rateRatio;
        return;
    }

    ++s.inSampleCount;
    const auto c = static_cast<double> (s.inSampleCount);

    while (s.nextOutTime <= c + timeTolerance)
    {
        auto position = s.nextOutTime - (c - 1.0);
        position = position > 1.0 ? 1.0 : (position < 0.0 ? 0.0 : position);
        const auto p = static_cast<float> (position);

        output ((m - s.prevIn) * p + s.prevIn);
        s.nextOutTime += s.rateRatio;
    }

    s.prevIn = m;
}

} // namespace sendResampler
