#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "ResamplerState.h"
#include "sendpath/SendBlockWriter.h"
#include "sendpath/SendPath.h"
#include "sendpath/TxQueue.h"
#include "Probes.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// The per-sample work of the sending build's processBlock on a stereo track: the mono mix, the
// smoothed gain, the resampler to 48 kHz and the 16-bit block writer into a send queue. The
// queue is emptied between host blocks the way the network thread would, so every block is
// really pushed. Next to it, its floor from the same run: a bare mix, gain, linear resampler and
// 16-bit conversion into a block. Compare per_input_sample (one input sample is one host frame).
namespace
{
void addPerInputSampleCounters (benchmark::State& state, int blockSize)
{
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["per_input_sample"] =
        benchmark::Counter (static_cast<double> (blockSize),
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void sendPathPerInputSample (benchmark::State& state)
{
    const auto hostRate = static_cast<double> (state.range (0));
    const auto blockSize = static_cast<int> (state.range (1));

    ResamplerState resampler (hostRate);

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain;
    gain.reset (hostRate, 0.02);
    gain.setCurrentAndTargetValue (0.7f);

    auto queue = std::make_unique<TxQueue>();
    int16_t frame[TxBlock::samples] {};
    uint64_t framePos = 0;

    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    for (int j = 0; j < blockSize; ++j)
    {
        left[(size_t) j] = static_cast<float> (0.5 * std::sin (0.05 * j));
        right[(size_t) j] = static_cast<float> (0.5 * std::cos (0.03 * j));
    }
    const float* channels[] = { left.data(), right.data() };

    bool flip = false;
    for (auto _ : state)
    {
        // A ramp now and then, as automation would cause.
        gain.setTargetValue ((flip = ! flip) ? 0.5f : 0.7f);

        sendPath::run (resampler, channels, 2, blockSize, gain, [&] (float y) {
            sendBlockWriter::append (frame, framePos, y, 1000u, [&] (const int16_t* pcm, uint32_t t) {
                benchmark::DoNotOptimize (queue->push (pcm, t));
            });
        });

        TxQueueProbe::read (*queue).store (TxQueueProbe::write (*queue).load (std::memory_order_relaxed), std::memory_order_relaxed);
        benchmark::ClobberMemory();
    }

    addPerInputSampleCounters (state, blockSize);
}

// The floor: per input frame a two-channel mix, one gain, a phase accumulator that emits about
// 48,000 / hostRate interpolated outputs, and a clamped 16-bit conversion into a block.
void bareSendFloor (benchmark::State& state)
{
    const auto hostRate = static_cast<double> (state.range (0));
    const auto blockSize = static_cast<int> (state.range (1));
    const auto ratio = hostRate / 48000.0;

    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    for (int j = 0; j < blockSize; ++j)
    {
        left[(size_t) j] = static_cast<float> (0.5 * std::sin (0.05 * j));
        right[(size_t) j] = static_cast<float> (0.5 * std::cos (0.03 * j));
    }

    int16_t block[TxBlock::samples] {};
    int blockPos = 0;
    float prev = 0.0f;
    double inputTime = 0.0;
    double nextOut = 0.0;
    const float gain = 0.7f;

    for (auto _ : state)
    {
        for (int j = 0; j < blockSize; ++j)
        {
            const float m = (left[(size_t) j] + right[(size_t) j]) * 0.5f * gain;
            inputTime += 1.0;

            for (; nextOut <= inputTime; nextOut += ratio)
            {
                const auto y = (m - prev) * static_cast<float> (nextOut - (inputTime - 1.0)) + prev;
                const auto v = std::clamp (y * 32768.0f, -32768.0f, 32767.0f);
                block[blockPos] = static_cast<int16_t> (v);
                blockPos = blockPos + 1 == TxBlock::samples ? 0 : blockPos + 1;
            }

            prev = m;
        }
        benchmark::DoNotOptimize (block);
        benchmark::ClobberMemory();
    }

    addPerInputSampleCounters (state, blockSize);
}
} // namespace

BENCHMARK (sendPathPerInputSample)
    ->ArgNames ({ "hostRate", "block" })
    ->Args ({ 44100, 512 })
    ->Args ({ 48000, 512 })
    ->Args ({ 96000, 512 });

BENCHMARK (bareSendFloor)
    ->ArgNames ({ "hostRate", "block" })
    ->Args ({ 44100, 512 })
    ->Args ({ 48000, 512 })
    ->Args ({ 96000, 512 });

BENCHMARK_MAIN();
