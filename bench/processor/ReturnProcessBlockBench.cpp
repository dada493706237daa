// Cost per output sample of Farrow Return's processBlock, at 44.1 and 48 kHz.
//
// Two measurements: the whole processBlock of a real processor (inside the test network no
// device answers, so every block takes the silence path after the shared head and the drift
// control), and the audio path that runs while connected, on a playback ring of its own that is
// kept primed: drift control, one interpolated ring frame, one gain step, clamp and channel
// mapping per sample. Read items_per_second, or time_per_sample, by hand.

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "TestNetwork.h"
#include "processor/BridgeProcessor.h"
#include "returnpath/TrackWriter.h"

#include <memory>
#include <vector>

namespace
{
constexpr int blockSize = 512;
constexpr int numChannels = 2;

void addPerSampleCounters (benchmark::State& state)
{
    const auto samples = static_cast<int64_t> (state.iterations()) * blockSize;
    state.SetItemsProcessed (samples);
    state.counters["time_per_sample"] = benchmark::Counter (static_cast<double> (samples),
                                                            benchmark::Counter::kIsRate
                                                                | benchmark::Counter::kInvert);
}

void wholeProcessBlock (benchmark::State& state)
{
    const auto rate = static_cast<double> (state.range (0));
    auto processor = std::make_unique<BridgeProcessor> (false);
    processor->prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        // As from a host, which hands over the track's audio: the clear has work to do.
        buffer.setNotClear();
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    addPerSampleCounters (state);
    processor->releaseResources();
}

void connectedAudioPath (benchmark::State& state)
{
    const auto rate = static_cast<double> (state.range (0));

    auto ring = std::make_unique<PlaybackRing>();
    ring->baseStep = static_cast<float> (48000.0 / rate);
    ring->step = ring->baseStep;

    std::vector<int16_t> decoded (PlaybackRing::packetSamples);
    for (size_t i = 0; i < decoded.size(); ++i)
        decoded[i] = static_cast<int16_t> ((i * 977) % 20000 - 10000);

    const auto refill = [&]
    {
        while (ring->ringWrite.load() - ring->ringRead.load() < PlaybackRing::targetFill + PlaybackRing::packetSamples)
            ring->writeDecoded (decoded.data());
    };
    refill();

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain;
    gain.reset (rate, 0.02);
    gain.setCurrentAndTargetValue (BridgeProcessor::decibelsToGain (-3.0f));

    juce::AudioBuffer<float> buffer (numChannels, blockSize);

    for (auto _ : state)
    {
        // The network thread's share: kept out of the figure.
        if (ring->ringWrite.load() - ring->ringRead.load() < PlaybackRing::targetFill)
        {
            state.PauseTiming();
            refill();
            state.ResumeTiming();
        }

        ring->trimAndSteer();
        trackWriter::render (*ring, gain, buffer.getArrayOfWritePointers(), numChannels, blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    addPerSampleCounters (state);
}
} // namespace

BENCHMARK (wholeProcessBlock)->Arg (44100)->Arg (48000);
BENCHMARK (connectedAudioPath)->Arg (44100)->Arg (48000);

int main (int argc, char** argv)
{
    // The processor's transport broadcasts from construction on.
    testnet::requireTestNetwork();
    juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
