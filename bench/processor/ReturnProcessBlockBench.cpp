// Cost per output frame of Farrow Return's processBlock at 44.1, 48 and 96 kHz, next to its
// floor: a bare stereo linear reader over an int16 ring, measured in the same run.
//
// connectedProcessBlock runs the whole processBlock of a real processor whose transport is put
// into Connected and whose playback ring is kept primed (the network thread's share, the refill,
// is kept out of the figure): the shared head, the drift control and, per frame, one gain step,
// one interpolated ring frame, the clamp and the channel mapping. bareReader is the floor and
// silentProcessBlock the processor while nothing crosses. Compare time_per_frame.
//
// The processor's transport broadcasts, so this runs only inside the test network.

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "Probes.h"
#include "TestNetwork.h"
#include "processor/BridgeProcessor.h"
#include "returnpath/PlaybackRing.h"

#include <array>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr int blockSize = 512;
constexpr int numChannels = 2;

void addPerFrameCounters (benchmark::State& state)
{
    const auto frames = static_cast<int64_t> (state.iterations()) * blockSize;
    state.SetItemsProcessed (frames);
    state.counters["time_per_frame"] = benchmark::Counter (static_cast<double> (frames),
                                                           benchmark::Counter::kIsRate
                                                               | benchmark::Counter::kInvert);
}

// One decoded packet of a loud, busy signal: the reader's arithmetic does real work.
std::vector<int16_t> decodedPacket()
{
    std::vector<int16_t> decoded (PlaybackRing::packetSamples);
    for (size_t i = 0; i < decoded.size(); ++i)
        decoded[i] = static_cast<int16_t> ((i * 977) % 20000 - 10000);
    return decoded;
}

// The floor: per output frame, a linear interpolation between two stereo frames of an int16
// ring, a step, and two stores; nothing else.
struct BareReader
{
    explicit BareReader (double rate) : step (static_cast<float> (48000.0 / rate))
    {
        const auto decoded = decodedPacket();
        for (size_t i = 0; i < ring->size(); ++i)
            (*ring)[i] = decoded[i % decoded.size()];
    }

    void block (float* left, float* right)
    {
        constexpr float scale = 1.0f / 32768.0f;
        for (int j = 0; j < blockSize; ++j)
        {
            const auto p0 = static_cast<float> ((*ring)[read & PlaybackRing::mask]);
            const auto p1 = static_cast<float> ((*ring)[(read + 1) & PlaybackRing::mask]);
            const auto n0 = static_cast<float> ((*ring)[(read + 2) & PlaybackRing::mask]);
            const auto n1 = static_cast<float> ((*ring)[(read + 3) & PlaybackRing::mask]);
            left[j] = ((n0 - p0) * phase + p0) * scale;
            right[j] = ((n1 - p1) * phase + p1) * scale;

            phase += step;
            while (phase >= 1.0f)
            {
                phase -= 1.0f;
                read += 2;
            }
        }
        benchmark::DoNotOptimize (left);
        benchmark::DoNotOptimize (right);
        benchmark::ClobberMemory();
    }

    std::unique_ptr<std::array<int16_t, PlaybackRing::size>> ring = std::make_unique<std::array<int16_t, PlaybackRing::size>>();
    const float step;
    uint32_t read = 0;
    float phase = 0.0f;
};

void silentProcessBlock (benchmark::State& state)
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

    addPerFrameCounters (state);
    processor->releaseResources();
}

void connectedProcessBlock (benchmark::State& state)
{
    const auto rate = static_cast<double> (state.range (0));
    auto processor = std::make_unique<BridgeProcessor> (false);
    processor->prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    // Inside the test network no device answers: once the network thread has taken its first
    // turns (a cycle start and the change of active, each asking for a restart) it only waits and
    // broadcasts, and touches neither the state nor the ring again.
    processor->processBlock (buffer, midi);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    auto network = TransportProbe::network (processor->transport);
    network.setState (TransportState::Connected);
    processor->processBlock (buffer, midi); // takes in the restart requests

    auto& ring = network.playbackRing;
    const auto decoded = decodedPacket();
    const auto fill = [&ring] { return ring.ringWrite.load() - ring.ringRead.load(); };
    const auto refill = [&]
    {
        while (fill() + PlaybackRing::packetSamples <= PlaybackRing::targetFill + 4 * PlaybackRing::packetSamples)
            ring.writeDecoded (decoded.data());
    };
    refill();

    const auto underrunsBefore = ring.underrunCount();

    for (auto _ : state)
    {
        // The network thread's share, kept out of the figure.
        if (fill() < PlaybackRing::targetFill)
        {
            state.PauseTiming();
            refill();
            state.ResumeTiming();
        }

        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }


    if (! processor->transport.audioSide().isConnected() || ring.underrunCount() != underrunsBefore
        || ring.trimCount() != 0)
        state.SkipWithError ("the processor did not stay connected and primed");

    addPerFrameCounters (state);
    processor->releaseResources();
}

void bareReader (benchmark::State& state)
{
    BareReader reader (static_cast<double> (state.range (0)));
    std::vector<float> left (blockSize), right (blockSize);

    for (auto _ : state)
        reader.block (left.data(), right.data());

    addPerFrameCounters (state);
}
} // namespace

BENCHMARK (connectedProcessBlock)->ArgName ("rate")->Arg (44100)->Arg (48000)->Arg (96000);
BENCHMARK (bareReader)->ArgName ("rate")->Arg (44100)->Arg (48000)->Arg (96000);
BENCHMARK (silentProcessBlock)->ArgName ("rate")->Arg (44100)->Arg (48000);
