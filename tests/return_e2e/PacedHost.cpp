#include "PacedHost.h"
#include "Probes.h"
#include "processor/BlockGap.h"

#include <algorithm>
#include <thread>

PacedHost::PacedHost (BridgeProcessor& p, double sampleRate, int blockSize)
    : processor (p), rate (sampleRate), buffer (2, blockSize), start (Clock::now()),
      pauseGap (blockGap::limitMs (blockSize, sampleRate) - 2.0), lastStart (start)
{
}

const juce::AudioBuffer<float>& PacedHost::runBlock()
{
    // From the start and the block count, never from the previous block, so that no rounding
    // error piles up over a long run.
    const auto dueIn = std::chrono::duration<double> (static_cast<double> (blocksRun) * blockSize() / rate);
    const auto due = start + std::chrono::duration_cast<Clock::duration> (dueIn);
    std::this_thread::sleep_until (due);

    const auto lateness = std::chrono::duration<double, std::milli> (Clock::now() - due).count();
    worstLateness = std::max (worstLateness, lateness);
    const auto now = Clock::now();
    if (blocksRun > 0 && now - lastStart >= pauseGap)
        ++pauseCount;
    lastStart = now;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), inputValue, buffer.getNumSamples());

    // This thread is the audio thread, so it may look at the reader's own index directly.
    const auto& ring = TransportProbe::network (processor.transport).playbackRing;
    fillAtStart = ring.ringWrite.load (std::memory_order_acquire) - ring.ringRead.load (std::memory_order_relaxed);

    midi.clear();
    processor.processBlock (buffer, midi);
    ++blocksRun;
    return buffer;
}
