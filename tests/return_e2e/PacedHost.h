#pragma once

#include "processor/BridgeProcessor.h"

#include <chrono>
#include <cstdint>

// Plays a host's audio thread on the calling thread: stereo blocks of a fixed size go through
// processBlock, each at its due time on the steady clock. Block k is due at start + k blocks, so
// a block that starts late is followed by the next ones without a pause until the schedule is
// met again, and over any stretch the host takes exactly its sample rate, as one driven by an
// audio interface would. The clock is CLOCK_MONOTONIC, the one that paces the device emulator.
class PacedHost
{
public:
    PacedHost (BridgeProcessor& processor, double sampleRate, int blockSize);

    // Waits for the next block's due time and runs it. Every input sample holds inputValue
    // beforehand, so that output which still carries the track's input is plain to see.
    const juce::AudioBuffer<float>& runBlock();

    double sampleRate() const noexcept { return rate; }
    int blockSize() const noexcept { return buffer.getNumSamples(); }
    double blockSeconds() const noexcept { return blockSize() / rate; }

    // The most that any block so far started behind its due time, in milliseconds: a figure for
    // failure messages, since a starved machine shows up here first.
    double worstLatenessMs() const noexcept { return worstLateness; }

    // Blocks so far that started so long after the previous one that the plug-in takes it for a
    // pause of the host and flushes what it had buffered (blockGap::limitMs, less a little for
    // the millisecond counter's rounding).
    uint64_t pauses() const noexcept { return pauseCount; }

    // The playback ring's fill (ringWrite - ringRead) just before the latest block: what that
    // block's drift control steered by.
    uint32_t fillAtLastBlockStart() const noexcept { return fillAtStart; }

    static constexpr float inputValue = 0.25f;

private:
    using Clock = std::chrono::steady_clock;

    BridgeProcessor& processor;
    double rate;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    Clock::time_point start;
    uint64_t blocksRun = 0;
    double worstLateness = 0.0;
    std::chrono::duration<double, std::milli> pauseGap;
    Clock::time_point lastStart;
    uint64_t pauseCount = 0;
    uint32_t fillAtStart = 0;
};
