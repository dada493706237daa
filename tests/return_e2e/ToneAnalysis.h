#pragma once

#include <cstddef>
#include <vector>

// Measurements of a recorded tone: its level, its frequency and how steady its level is.
namespace toneAnalysis
{
// Root mean square of the samples; 0 for none.
double rms (const std::vector<float>& samples);

// 20 log10 (a / b), the ratio of two levels in decibels.
double decibelsBetween (double a, double b);

// The frequency of a periodic signal from its rising zero crossings (a sample below 0 followed by
// one at or above 0), each placed by linear interpolation between the two samples: the number of
// whole periods between the first and the last crossing divided by the time between them.
// 0 when there are fewer than two crossings.
double frequencyFromCrossings (const std::vector<float>& samples, double sampleRate);

// The RMS of each whole window of windowLength samples, in order; a shorter tail is left out.
std::vector<double> windowLevels (const std::vector<float>& samples, size_t windowLength);

// RMS of a sine of the given peak amplitude.
double sineRms (double peak);
} // namespace toneAnalysis
