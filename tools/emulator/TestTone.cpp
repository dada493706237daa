/*
 * Renders a stereo sine wave with separate left and right frequencies into 16-bit interleaved
 * frames. Each channel keeps a phase counted in cycles, and that phase carries over between render
 * calls so that consecutive blocks join without a jump.
 */
#include "TestTone.h"

#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
}

// Each step is in cycles per frame; for example, 1000 Hz at 48000 Hz gives a step of about 0.0208.
TestTone::TestTone (double leftHz, double rightHz, double dbfs, double sampleRate)
    : leftStep (leftHz / sampleRate),
      rightStep (rightHz / sampleRate),
      amplitude (static_cast<int16_t> (std::lround (32767.0 * std::pow (10.0, dbfs / 20.0))))
{
}

void TestTone::render (int16_t* interleaved, int frames) noexcept
{
    for (int i = 0; i < frames; ++i)
    {
        interleaved[2 * i] = static_cast<int16_t> (std::lround (amplitude * std::sin (twoPi * leftPhase)));
        interleaved[2 * i + 1] = static_cast<int16_t> (std::lround (amplitude * std::sin (twoPi * rightPhase)));

        // Kept in [0, 1) so that a long run loses no precision.
        leftPhase += leftStep;
        leftPhase -= std::floor (leftPhase);
        rightPhase += rightStep;
        rightPhase -= std::floor (rightPhase);
    }
}
