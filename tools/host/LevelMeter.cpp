/*
 * Keeps two running tallies of squared sums, peaks and non-finite counts: one for the current
 * interval and one for the whole run. Either tally becomes a reading on demand. add walks each
 * block in pieces that never cross an interval boundary, so the callback fires exactly when an
 * interval fills, and the interval tally is then cleared.
 */
#include "LevelMeter.h"

#include <cmath>

namespace host
{
LevelMeter::LevelMeter (double sampleRate, int64_t intervalFrames)
    : rate (sampleRate), intervalLength (intervalFrames)
{
}

int64_t LevelMeter::framesForMilliseconds (double sampleRate, int milliseconds)
{
    if (milliseconds <= 0)
        return 0;
    // Rounds to the nearest frame but never below one for a positive duration. At 48000 Hz, 10 ms
    // gives 480 frames, and 0.001 ms gives 1 instead of 0, which would switch intervals off.
    return std::max<int64_t> (1, std::llround (sampleRate * milliseconds / 1000.0));
}

void LevelMeter::add (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                      const Callback& onInterval)
{
    int done = 0;
    while (done < numSamples)
    {
        int count = numSamples - done;
        // The piece stops at the interval's end. With an interval of 480 frames and 300 already
        // counted, a 512-frame block is cut to 180, and the remaining 332 go through the next
        // pass.
        if (intervalLength > 0)
            count = (int) std::min<int64_t> (count, intervalLength - interval.frames);

        for (int c = 0; c < numChannels; ++c)
        {
            const auto* x = buffer.getReadPointer (c, done);
            double squares = 0.0;
            float peak = 0.0f;
            int64_t nonFinite = 0;
            for (int i = 0; i < count; ++i)
            {
                // NaN and infinite samples are counted but kept out of squares and peak, so one
                // bad sample cannot spoil the whole reading.
                if (! std::isfinite (x[i]))
                {
                    ++nonFinite;
                    continue;
                }
                squares += (double) x[i] * (double) x[i];
                peak = std::max (peak, std::abs (x[i]));
            }
            for (auto* s : { &interval, &total })
            {
                s->squares += squares;
                // values counts finite samples over all channels, so rms divides by finite samples
                // rather than by frames.
                s->values += count - nonFinite;
                s->peak = std::max (s->peak, peak);
                s->nonFinite += nonFinite;
            }
        }
        // Frames advance once per piece, not once per channel.
        interval.frames += count;
        total.frames += count;
        framesSeen += count;
        done += count;

        if (intervalLength > 0 && interval.frames == intervalLength)
        {
            if (onInterval)
                onInterval (reading (interval));
            interval = {};
        }
    }
}

LevelReading LevelMeter::reading (const Sums& sums) const
{
    LevelReading r;
    // Uses the frames seen so far, so pendingInterval and wholeRun both report the current audio
    // time.
    r.endSeconds = (double) framesSeen / rate;
    r.frames = sums.frames;
    r.peak = sums.peak;
    r.nonFinite = sums.nonFinite;
    // With no finite samples at all, rms is 0 rather than a division by zero.
    r.rms = sums.values > 0 ? (float) std::sqrt (sums.squares / (double) sums.values) : 0.0f;
    return r;
}
} // namespace host
