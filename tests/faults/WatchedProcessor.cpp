#include "WatchedProcessor.h"
#include "Probes.h"

#include <chrono>
#include <cmath>

WatchedProcessor::WatchedProcessor() : BridgeProcessor (false)
{
    // Room for ten minutes of 10 ms blocks, so that the watch does not allocate on the way.
    watched.reserve (60000);
}

void WatchedProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    Block block;
    // Relaxed: the state is a gate that carries no data, as processBlock itself reads it.
    block.before = TransportProbe::network (transport).state.load (std::memory_order_relaxed);
    // Acquire, as the reader loads the writer's index; its own index needs nothing.
    const auto& ring = TransportProbe::network (transport).playbackRing;
    block.fillBefore = ring.ringWrite.load (std::memory_order_acquire) - ring.ringRead.load (std::memory_order_relaxed);

    using Ms = std::chrono::duration<double, std::milli>;
    const auto start = std::chrono::steady_clock::now();
    BridgeProcessor::processBlock (buffer, midi);
    block.durationMs = Ms (std::chrono::steady_clock::now() - start).count();
    block.startMs = Ms (start - origin).count();

    block.after = TransportProbe::network (transport).state.load (std::memory_order_relaxed);
    block.endMs = juce::Time::getMillisecondCounter();
    block.playing = TransportProbe::network (transport).playbackRing.playing; // the audio thread's own field; this is that thread
    block.underruns = TransportProbe::network (transport).playbackRing.underruns.load (std::memory_order_relaxed); // its own count

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* samples = buffer.getReadPointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto x = samples[i];
            block.finite = block.finite && std::isfinite (x);
            block.withinUnit = block.withinUnit && x >= -1.0f && x <= 1.0f;
            block.silent = block.silent && std::fpclassify (x) == FP_ZERO;
        }
    }
    watched.push_back (block);
}
