/*
 * Pure measurements on float sample arrays, all computed in double. rms, windowLevels and
 * fitSine's residual share rmsOf. fitSine solves a two-unknown least-squares problem on each call.
 * blocksMissingBetween compares the phases of two such fits, so both blocks must be fitted with
 * the same sample rate and frequency.
 */
#include "ToneAnalysis.h"

#include <algorithm>
#include <cmath>

namespace tone
{
namespace
{
constexpr double pi = 3.14159265358979323846;

double rmsOf (const float* samples, size_t count)
{
    if (count == 0)
        return 0.0;

    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
        sum += static_cast<double> (samples[i]) * samples[i];
    return std::sqrt (sum / static_cast<double> (count));
}

// The angle brought into (-pi, pi].
double wrapped (double radians)
{
    const double r = std::remainder (radians, 2.0 * pi);
    // std::remainder yields [-pi, pi]. Only -pi is moved up, to pi, which makes the range
    // half-open.
    return r <= -pi ? r + 2.0 * pi : r;
}
} // namespace

std::vector<float> slice (const std::vector<float>& samples, size_t begin, size_t end)
{
    // Clamping end first and then clamping begin to end keeps begin <= end <= size. So slice (s,
    // 7, 9) on five samples is empty rather than out of range.
    end = std::min (end, samples.size());
    begin = std::min (begin, end);
    return std::vector<float> (samples.begin() + static_cast<std::ptrdiff_t> (begin),
                               samples.begin() + static_cast<std::ptrdiff_t> (end));
}

double rms (const std::vector<float>& samples)
{
    return rmsOf (samples.data(), samples.size());
}

double sineRms (double peak)
{
    return peak / std::sqrt (2.0);
}

double decibels (double a, double b)
{
    return 20.0 * std::log10 (a / b);
}

double frequency (const std::vector<float>& samples, double sampleRate)
{
    double first = -1.0, last = -1.0;
    size_t crossings = 0;

    for (size_t i = 1; i < samples.size(); ++i)
    {
        const double before = samples[i - 1], after = samples[i];
        if (! (before < 0.0 && after >= 0.0))
            continue;

        // Where the straight line between the two samples meets 0, in samples from the start.
        const double at = static_cast<double> (i - 1) + before / (before - after);
        if (crossings == 0)
            first = at;
        last = at;
        ++crossings;
    }

    // There are crossings - 1 whole periods between the first and the last crossing. For example,
    // 11 crossings spread over 480 samples at 48 kHz give 10 * 48000 / 480 = 1000 Hz.
    if (crossings < 2 || last <= first)
        return 0.0;
    return static_cast<double> (crossings - 1) * sampleRate / (last - first);
}

std::vector<double> windowLevels (const std::vector<float>& samples, size_t windowLength)
{
    std::vector<double> levels;
    if (windowLength == 0)
        return levels;

    for (size_t start = 0; start + windowLength <= samples.size(); start += windowLength)
        levels.push_back (rmsOf (samples.data() + start, windowLength));
    return levels;
}

size_t firstNonZero (const std::vector<float>& samples)
{
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::fpclassify (samples[i]) != FP_ZERO) // -0 counts as 0
            return i;
    return samples.size();
}

SineFit fitSine (const std::vector<float>& samples, double sampleRate, double frequencyHz)
{
    SineFit fit;
    if (samples.empty() || ! (sampleRate > 0.0))
        return fit;

    // Normal equations of x[n] ~ a sin(wn) + b cos(wn).
    const double w = 2.0 * pi * frequencyHz / sampleRate;
    double ss = 0.0, cc = 0.0, sc = 0.0, xs = 0.0, xc = 0.0;
    for (size_t n = 0; n < samples.size(); ++n)
    {
        const double s = std::sin (w * static_cast<double> (n));
        const double c = std::cos (w * static_cast<double> (n));
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += samples[n] * s;
        xc += samples[n] * c;
    }
    const double det = ss * cc - sc * sc;
    // A zero determinant leaves the all-zero fit. This happens for a single sample, where ss is 0,
    // and for w a multiple of pi, where every sine term is 0. The negated comparison also catches
    // NaN.
    if (! (std::abs (det) > 0.0))
        return fit;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;

    double residual = 0.0;
    for (size_t n = 0; n < samples.size(); ++n)
    {
        const double e = samples[n] - (a * std::sin (w * static_cast<double> (n)) + b * std::cos (w * static_cast<double> (n)));
        residual += e * e;
    }
    // From a sin + b cos = peak sin (wn + phase) it follows that peak cos (phase) = a and peak sin
    // (phase) = b.
    fit.peak = std::sqrt (a * a + b * b);
    fit.phase = std::atan2 (b, a);
    fit.residualRms = std::sqrt (residual / static_cast<double> (samples.size()));
    return fit;
}

std::optional<int> blocksMissingBetween (const SineFit& earlier, const SineFit& later, double radiansPerBlock,
                                         int maxMissing, double toleranceRadians)
{
    // The smallest fitting k wins, so with a loose tolerance an ambiguous pair reports the fewest
    // missing blocks.
    for (int k = 0; k <= maxMissing; ++k)
        if (std::abs (wrapped (later.phase - earlier.phase - (k + 1) * radiansPerBlock)) <= toleranceRadians)
            return k;
    return std::nullopt;
}
} // namespace tone
