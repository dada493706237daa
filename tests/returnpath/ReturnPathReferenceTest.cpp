// The return path against its reference: a plain frame-by-frame implementation of the reader,
// its drift control and the track writer, kept here exactly as it was first written (one call
// per output frame, every index loaded and stored on the spot). The product's return path may be
// arranged for speed, but for the same input it must produce the same output, bit for bit, and
// leave the ring in the same state: long seeded runs drive both through every rate, block size,
// channel count, fill, underrun, trim, restart, flush, fade and gain ramp.

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "returnpath/PlaybackRing.h"
#include "returnpath/TrackWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// ---- The reference: the ring record, the reader, the drift control and the writer, frame by frame.
namespace reference
{
constexpr uint32_t size = 65536;
constexpr uint32_t mask = size - 1;
constexpr uint32_t packetSamples = 1920;
constexpr uint32_t targetFill = 29568;
constexpr uint32_t trimThreshold = 64192;

struct Ring
{
    std::array<int16_t, size> ring {};
    uint32_t ringRead = 0;
    uint32_t ringWrite = 0;
    uint32_t underruns = 0;
    uint32_t trims = 0;
    bool playing = false;
    int16_t prevFrame[2] {};
    int16_t nextFrame[2] {};
    float phase = 0.0f;
    float baseStep = 1.0f;
    float step = 1.0f;
    float lastOut[2] {};
    float fadeGain = 0.0f;
};

bool writeDecoded (Ring& r, const int16_t* samples)
{
    if (r.ringRead - r.ringWrite + size < packetSamples)
        return false;
    for (uint32_t i = 0; i < packetSamples; ++i)
        r.ring[(r.ringWrite + i) & mask] = samples[i];
    r.ringWrite += packetSamples;
    return true;
}

bool takeStereoFrame (Ring& r, int16_t (&frame)[2])
{
    if (r.ringRead == r.ringWrite)
        return false;
    frame[0] = r.ring[r.ringRead & mask];
    frame[1] = r.ring[(r.ringRead + 1) & mask];
    r.ringRead += 2;
    return true;
}

void flush (Ring& r)
{
    r.ringRead += std::min (r.ringWrite - r.ringRead, size);
    r.playing = false;
    r.phase = 0.0f;
    r.step = r.baseStep;
    r.lastOut[0] = 0.0f;
    r.lastOut[1] = 0.0f;
    r.fadeGain = 0.0f;
}

void followRestartRequest (Ring& r, uint32_t request, uint32_t& seen)
{
    if (request == seen)
        return;
    flush (r);
    seen = request;
}

void trimAndSteer (Ring& r)
{
    const auto fill = r.ringWrite - r.ringRead;
    if (fill > trimThreshold)
    {
        r.ringRead += std::min (r.ringWrite - r.ringRead, fill - targetFill);
        r.playing = false;
        ++r.trims;
    }

    const auto fillNow = static_cast<float> (r.ringWrite - r.ringRead);
    auto err = (fillNow - 29568.0f) * 2e-6f;
    err = std::min (err, 0.002f);
    err = std::max (err, -0.002f);
    r.step = r.step + ((1.0f + err) * r.baseStep - r.step) * 0.02f;
}

void readPlaybackFrame (Ring& r, float (&frame)[2])
{
    if (! r.playing)
    {
        if (r.ringWrite - r.ringRead < targetFill)
        {
            for (auto& v : r.lastOut)
                v = std::abs (v) < 1e-6f ? 0.0f : v * 0.98f;
            frame[0] = r.lastOut[0];
            frame[1] = r.lastOut[1];
            return;
        }

        takeStereoFrame (r, r.prevFrame);
        takeStereoFrame (r, r.nextFrame);
        r.phase = 0.0f;
        r.playing = true;
        r.fadeGain = 0.0f;
    }

    float out[2];
    for (int c = 0; c < 2; ++c)
    {
        const auto p = static_cast<float> (r.prevFrame[c]);
        const auto n = static_cast<float> (r.nextFrame[c]);
        out[c] = ((n - p) * r.phase + p) * (1.0f / 32768.0f);
    }

    r.fadeGain = std::min (r.fadeGain + 1.0f / 96.0f, 1.0f);
    out[0] *= r.fadeGain;
    out[1] *= r.fadeGain;

    r.phase += r.step;
    while (r.phase >= 1.0f)
    {
        r.phase -= 1.0f;
        r.prevFrame[0] = r.nextFrame[0];
        r.prevFrame[1] = r.nextFrame[1];
        if (! takeStereoFrame (r, r.nextFrame))
        {
            r.playing = false;
            ++r.underruns;
            break;
        }
    }

    r.lastOut[0] = out[0];
    r.lastOut[1] = out[1];
    frame[0] = out[0];
    frame[1] = out[1];
}

template <typename Gain>
void render (Ring& r, Gain& gain, float* const* channels, int numChannels, int numSamples)
{
    for (int j = 0; j < numSamples; ++j)
    {
        const float g = gain.getNextValue();
        float frame[2] {};
        readPlaybackFrame (r, frame);

        const auto clampUnit = [] (float x) { return x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x); };
        const float left = clampUnit (g * frame[0]);
        const float right = clampUnit (g * frame[1]);
        const float mono = (left + right) * 0.5f;

        if (numChannels == 1)
            channels[0][j] = mono;
        if (numChannels >= 2)
        {
            channels[0][j] = left;
            channels[1][j] = right;
        }
        for (int c = 2; c < numChannels; ++c)
            channels[c][j] = mono;
    }
}
} // namespace reference

// ---- The comparison.

using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

uint32_t bitsOf (float x)
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

// A block of output channels for each side, pre-filled with a marker.
struct Outputs
{
    Outputs (int numChannels, int numSamples)
        : data (static_cast<size_t> (numChannels), std::vector<float> (static_cast<size_t> (numSamples), 99.0f))
    {
        for (auto& c : data)
            pointers.push_back (c.data());
    }

    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

// The product's ring and the reference's, driven by the same events.
struct Pair
{
    std::unique_ptr<PlaybackRing> product = std::make_unique<PlaybackRing>();
    std::unique_ptr<reference::Ring> ref = std::make_unique<reference::Ring>();
    Smoother productGain, refGain;
    uint32_t productSeen = 0, refSeen = 0;
    std::atomic<uint32_t> request { 0 };
    std::string where;

    void prepare (double rate, float baseStep, uint32_t startIndex)
    {
        product->ringRead.store (startIndex);
        product->ringWrite.store (startIndex);
        ref->ringRead = ref->ringWrite = startIndex;
        product->setBaseStep (baseStep);
        ref->baseStep = ref->step = baseStep;
        product->flush();
        reference::flush (*ref);
        productGain.reset (rate, 0.02);
        refGain.reset (rate, 0.02);
        productGain.setCurrentAndTargetValue (1.0f);
        refGain.setCurrentAndTargetValue (1.0f);
    }

    void write (const int16_t* samples)
    {
        const bool stored = product->writeDecoded (samples);
        ASSERT_EQ (stored, reference::writeDecoded (*ref, samples)) << where;
    }

    void setGain (float target)
    {
        productGain.setTargetValue (target);
        refGain.setTargetValue (target);
    }

    void flush()
    {
        product->flush();
        reference::flush (*ref);
    }

    // One audio block as processBlock runs it while audio crosses: restart check, trim and
    // step, then the frames.
    void block (int numChannels, int numSamples)
    {
        product->followRestartRequest (request, productSeen);
        product->trimAndSteer();
        reference::followRestartRequest (*ref, request.load(), refSeen);
        reference::trimAndSteer (*ref);

        Outputs productOut (numChannels, numSamples), refOut (numChannels, numSamples);
        trackWriter::render (*product, productGain, productOut.pointers.data(), numChannels, numSamples);
        reference::render (*ref, refGain, refOut.pointers.data(), numChannels, numSamples);

        for (int c = 0; c < numChannels; ++c)
            for (int j = 0; j < numSamples; ++j)
                ASSERT_EQ (bitsOf (productOut.data[(size_t) c][(size_t) j]), bitsOf (refOut.data[(size_t) c][(size_t) j]))
                    << where << ", channel " << c << ", frame " << j << ": "
                    << productOut.data[(size_t) c][(size_t) j] << " against " << refOut.data[(size_t) c][(size_t) j];

        expectSameState();
    }

    // Frames read one call at a time, as the reader's single-frame entry does.
    void singleFrames (int count)
    {
        for (int j = 0; j < count; ++j)
        {
            float productFrame[2] {}, refFrame[2] {};
            product->readPlaybackFrame (productFrame);
            reference::readPlaybackFrame (*ref, refFrame);
            ASSERT_EQ (bitsOf (productFrame[0]), bitsOf (refFrame[0])) << where << ", single frame " << j;
            ASSERT_EQ (bitsOf (productFrame[1]), bitsOf (refFrame[1])) << where << ", single frame " << j;
        }
        expectSameState();
    }

    void expectSameState()
    {
        ASSERT_EQ (product->ringRead.load(), ref->ringRead) << where;
        ASSERT_EQ (product->ringWrite.load(), ref->ringWrite) << where;
        ASSERT_EQ (product->underrunCount(), ref->underruns) << where;
        ASSERT_EQ (product->trimCount(), ref->trims) << where;
        ASSERT_EQ (product->playing, ref->playing) << where;
        ASSERT_EQ (bitsOf (product->phase), bitsOf (ref->phase)) << where;
        ASSERT_EQ (bitsOf (product->step), bitsOf (ref->step)) << where;
        ASSERT_EQ (bitsOf (product->fadeGain), bitsOf (ref->fadeGain)) << where;
        for (int c = 0; c < 2; ++c)
        {
            ASSERT_EQ (product->prevFrame[c], ref->prevFrame[c]) << where;
            ASSERT_EQ (product->nextFrame[c], ref->nextFrame[c]) << where;
            ASSERT_EQ (bitsOf (product->lastOut[c]), bitsOf (ref->lastOut[c])) << where;
        }
    }
};

struct RateCase
{
    double rate;
    float baseStep; // as preparation computes it: 48,000 / rate as a float, clamped to [0.125, 8]
};

// How the writer behaves over a run: how many packets it delivers per 20 ms on average, and how
// wildly it bunches them.
struct WriterMood
{
    const char* name;
    double packetsPer20Ms;
    int burstiness; // 0: steady; larger: bursts of up to this many packets and long silences
};

std::vector<int16_t> packet (std::mt19937& random, int kind)
{
    std::vector<int16_t> samples (reference::packetSamples);
    std::uniform_int_distribution<int> full (-32768, 32767);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        switch (kind)
        {
            case 0: samples[i] = static_cast<int16_t> (full (random)); break;                      // noise, full scale
            case 1: samples[i] = (i / 2) % 2 == 0 ? int16_t (32767) : int16_t (-32768); break;    // extremes
            case 2: samples[i] = static_cast<int16_t> (std::lround (12000.0 * std::sin (0.01 * (double) i))); break;
            default: samples[i] = static_cast<int16_t> (full (random) % 3); break;                  // near silence
        }
    }
    return samples;
}

// What the runs went through, so that a run that never underran or trimmed shows.
struct Coverage
{
    uint32_t underruns = 0;
    uint32_t trims = 0;
    uint32_t noRoom = 0;
};

// One seeded run: blocks of random sizes at the given rate, a writer of the given mood, and now
// and then a restart request, a flush (a silent block), a gain change, a channel count change,
// or a stretch of single-frame reads.
void runScenario (const RateCase& rate, const WriterMood& mood, uint32_t seed, uint32_t startIndex, Coverage& seen)
{
    Pair pair;
    pair.prepare (rate.rate, rate.baseStep, startIndex);
    std::mt19937 random (seed);

    const int blockSizes[] = { 1, 2, 3, 17, 64, 128, 441, 480, 512, 1024, 2048 };
    const float gains[] = { 1.0f, 0.5f, 0.0f, 3.98107f, 0.001f, 1.5f };
    std::uniform_real_distribution<double> unit (0.0, 1.0);

    int numChannels = 2;
    double writerCredit = 0.0; // packets owed by the writer

    for (int b = 0; b < 1500; ++b)
    {
        pair.where = std::string ("rate ") + std::to_string (rate.rate) + ", writer " + mood.name + ", seed "
                   + std::to_string (seed) + ", block " + std::to_string (b);

        const int n = blockSizes[random() % std::size (blockSizes)];
        const double ms = 1000.0 * n / rate.rate;
        writerCredit += mood.packetsPer20Ms * ms / 20.0;

        // The writer: steady, or in bursts with silences between them.
        int packets = static_cast<int> (writerCredit);
        if (mood.burstiness > 0)
            packets = unit (random) < 1.0 / mood.burstiness ? packets : 0;
        if (mood.burstiness > 0 && packets > 0)
            packets += static_cast<int> (random() % static_cast<uint32_t> (mood.burstiness));
        writerCredit -= packets;
        writerCredit = std::max (writerCredit, -8.0);
        for (int p = 0; p < packets; ++p)
        {
            const auto samples = packet (random, static_cast<int> (random() % 4));
            seen.noRoom += pair.ref->ringRead - pair.ref->ringWrite + reference::size < reference::packetSamples ? 1 : 0;
            pair.write (samples.data());
            if (testing::Test::HasFatalFailure())
                return;
        }

        const double event = unit (random);
        if (event < 0.01)
            pair.request.fetch_add (1 + static_cast<uint32_t> (random() % 3));
        else if (event < 0.02)
            pair.flush();
        else if (event < 0.06)
            pair.setGain (gains[random() % std::size (gains)]);
        else if (event < 0.07)
            numChannels = 1 + static_cast<int> (random() % 4);
        else if (event < 0.08)
        {
            pair.singleFrames (1 + static_cast<int> (random() % 700));
            if (testing::Test::HasFatalFailure())
                return;
            continue;
        }

        pair.block (numChannels, n);
        if (testing::Test::HasFatalFailure())
            return;
    }

    seen.underruns += pair.ref->underruns;
    seen.trims += pair.ref->trims;
}

TEST (ReturnPathReference, EveryOutputSampleAndTheRingStateMatchTheReference)
{
    const RateCase rates[] = {
        { 44100.0, static_cast<float> (48000.0 / 44100.0) },
        { 48000.0, 1.0f },
        { 96000.0, 0.5f },
        { 22050.0, static_cast<float> (48000.0 / 22050.0) },
        { 88200.0, static_cast<float> (48000.0 / 88200.0) },
        { 4000.0, 8.0f },     // clamped: up to 9 frames taken per output frame
        { 400000.0, 0.125f }, // clamped
    };

    // A writer a little fast, a little slow, far too fast (trims and no room), starving
    // (underruns, waiting, decay), and bursty around the right speed.
    const WriterMood moods[] = {
        { "steady", 1.0, 0 },
        { "fast", 1.004, 0 },
        { "slow", 0.995, 0 },
        { "flooding", 3.0, 0 },
        { "starving", 0.6, 0 },
        { "bursty", 1.0, 25 },
    };

    Coverage seen;
    uint32_t seed = 1;
    for (const auto& rate : rates)
        for (const auto& mood : moods)
        {
            // Indices that start near the wrap of the free-running counters, and at zero.
            const uint32_t start = seed % 2 == 0 ? 0u : 0xFFFFFFFEu - 40000u;
            runScenario (rate, mood, seed++, start, seen);
            if (HasFatalFailure())
                return;
        }

    EXPECT_GT (seen.underruns, 100u);
    EXPECT_GT (seen.trims, 100u);
    EXPECT_GT (seen.noRoom, 100u);
}
} // namespace
