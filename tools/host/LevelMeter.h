#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>

namespace host
{
// RMS and peak of the output over all its channels, per fixed interval of audio time and over
// the whole run. A block that straddles the end of an interval is split at that sample, so each
// interval covers exactly its own samples whatever the block size.
struct LevelReading
{
    double endSeconds = 0.0; // audio time at the end of the interval
    int64_t frames = 0;      // sample frames in the interval
    float rms = 0.0f;
    float peak = 0.0f;
    int64_t nonFinite = 0;   // NaN or infinite samples, left out of rms and peak
};

class LevelMeter
{
public:
    // intervalFrames 0 (or less) measures only the whole run.
    LevelMeter (double sampleRate, int64_t intervalFrames);

    using Callback = std::function<void (const LevelReading&)>;

    // Adds numSamples frames of channels 0 .. numChannels - 1; calls onInterval for every
    // interval that ends inside them.
    void add (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, const Callback& onInterval);

    // The last, partial interval (frames 0 when there is none).
    LevelReading pendingInterval() const { return reading (interval); }
    LevelReading wholeRun() const { return reading (total); }

    static int64_t framesForMilliseconds (double sampleRate, int milliseconds);

private:
    struct Sums
    {
        double squares = 0.0;
        int64_t values = 0;
        int64_t frames = 0;
        float peak = 0.0f;
        int64_t nonFinite = 0;
    };
    LevelReading reading (const Sums& sums) const;

    double rate;
    int64_t intervalLength;
    int64_t framesSeen = 0;
    Sums interval, total;
};
} // namespace host
