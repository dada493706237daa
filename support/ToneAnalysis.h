#pragma once

#include <cstddef>
#include <optional>
#include <vector>

// Measurements of a recorded tone: its level, its frequency, how steady its level is, where it
// starts, and whether it is whole block by block (a least-squares fit of a sine of known
// frequency, and what the fitted phases of two blocks say about the blocks between them). Pure
// functions on plain sample arrays, without JUCE, so that every kind of test binary can use them
// and they can be checked against synthetic signals.
namespace tone
{
// The part of samples from index begin to index end (exclusive), both clamped to the size.
std::vector<float> slice (const std::vector<float>& samples, size_t begin, size_t end);

// Root mean square; 0 for no samples.
double rms (const std::vector<float>& samples);

// RMS of a sine with the given peak.
double sineRms (double peak);

// 20 log10 (a / b), the ratio of two levels in decibels.
double decibels (double a, double b);

// The frequency of a periodic signal from its rising zero crossings (a sample below 0 followed by
// one at or above 0), each placed by linear interpolation between the two samples: the number of
// whole periods between the first and the last crossing divided by the time between them.
// 0 with fewer than two crossings.
double frequency (const std::vector<float>& samples, double sampleRate);

// RMS of each whole window of windowLength samples, in order; a shorter tail is left out.
std::vector<double> windowLevels (const std::vector<float>& samples, size_t windowLength);

// Index of the first sample that is not exactly 0, or the size when there is none.
size_t firstNonZero (const std::vector<float>& samples);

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
