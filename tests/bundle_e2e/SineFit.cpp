/*
 * Fits a sine of known frequency to a block by least squares, solving the two-by-two normal
 * equations for its sine and cosine parts, and compares two blocks' fitted phases to count whole
 * blocks missing between them.
 */
#include "SineFit.h"

#include <cmath>

namespace tone
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// The angle brought into (-pi, pi].
double wrapped (double radians)
{
    // std::remainder lands in [-pi, pi], so only -pi needs moving to pi.
    const double r = std::remainder (radians, 2.0 * pi);
    return r <= -pi ? r + 2.0 * pi : r;
}
} // namespace

SineFit fitSine (const std::vector<float>& samples, double sampleRate, double frequencyHz)
{
    SineFit fit;
    // An empty block, or a rate that is zero, negative or NaN, leaves the all-zero fit.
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
    // A singular system, e.g. w a multiple of pi where every sine is zero, also leaves the
    // all-zero fit.
    if (! (std::abs (det) > 0.0))
        return fit;
    // Cramer's rule on the normal equations.
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;

    double residual = 0.0;
    for (size_t n = 0; n < samples.size(); ++n)
    {
        const double e = samples[n] - (a * std::sin (w * static_cast<double> (n)) + b * std::cos (w * static_cast<double> (n)));
        residual += e * e;
    }
    fit.peak = std::sqrt (a * a + b * b);
    // a sin + b cos equals peak sin(wn + phase) with phase = atan2(b, a).
    fit.phase = std::atan2 (b, a);
    fit.residualRms = std::sqrt (residual / static_cast<double> (samples.size()));
    return fit;
}

std::optional<int> blocksMissingBetween (const SineFit& earlier, const SineFit& later, double radiansPerBlock,
                                         int maxMissing, double toleranceRadians)
{
    // k runs upward, so the smallest count within the tolerance wins; k = 0 means the later block
    // follows directly.
    for (int k = 0; k <= maxMissing; ++k)
        if (std::abs (wrapped (later.phase - earlier.phase - (k + 1) * radiansPerBlock)) <= toleranceRadians)
            return k;
    return std::nullopt;
}
} // namespace tone
