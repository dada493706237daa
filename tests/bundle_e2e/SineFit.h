#pragma once

#include <cstddef>
#include <optional>
#include <vector>

// Whether a recorded sine is whole, block by block: a least-squares fit of a sine of known
// frequency, and what the fitted phases of two blocks say about the blocks between them.
namespace tone
{
// The sine of exactly the given frequency that comes closest to the samples (least squares), and
// what is left over. A stretch whose samples are all in place leaves almost nothing; one with a
// sample lost, repeated or shifted, or at another frequency, leaves a residual near its level.
struct SineFit
{
    double peak = 0.0;
    double phase = 0.0; // radians, at the first sample: peak * sin (w n + phase)
    double residualRms = 0.0;
};
SineFit fitSine (const std::vector<float>& samples, double sampleRate, double frequencyHz);

// How many whole blocks of a stream of one sine are missing between two blocks that arrived one
// after the other, from their fitted phases: the k in 0 .. maxMissing for which the later
// block's phase is the earlier one's moved on by k + 1 blocks, within toleranceRadians. Nothing
// when no k fits, that is when the stream broke off somewhere other than a block boundary.
std::optional<int> blocksMissingBetween (const SineFit& earlier, const SineFit& later, double radiansPerBlock,
                                         int maxMissing, double toleranceRadians);
} // namespace tone
