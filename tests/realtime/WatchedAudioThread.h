#pragma once

#include "AudioThreadCounter.h"
#include "processor/BridgeProcessor.h"

#include <atomic>
#include <cstdint>
#include <thread>

// Plays a host's audio thread on a thread of its own: stereo blocks of a fixed size, each at its
// due time, every processBlock (or processBlockBypassed) call watched by the audio thread
// counter. Everything the host does around a call (filling the buffer, adding a MIDI event,
// sleeping) stays unwatched. The test, on its own thread, plays the message thread and asks for
// what a host does on its audio thread between blocks: automation, bypass, a stall.
//
// The thread starts at construction; the processor must outlive it.
class WatchedAudioThread
{
public:
    WatchedAudioThread (BridgeProcessor& processor, double sampleRate, int blockSize);
    ~WatchedAudioThread();

    WatchedAudioThread (const WatchedAudioThread&) = delete;
    WatchedAudioThread& operator= (const WatchedAudioThread&) = delete;

    // Before the next block, the audio thread sets "enabled" the way a VST 3 host's automation
    // reaches the plug-in: setValueNotifyingHost on the audio thread.
    void automateEnabled (bool on) noexcept;

    // From the next block on, processBlockBypassed runs instead of processBlock, or no longer.
    void setBypassed (bool bypassed) noexcept;

    // The audio thread sleeps that long before its next block, then keeps time from there.
    void stallBeforeNextBlock (int milliseconds) noexcept;

    // Ends the thread after its current block. The tallies below are final after this.
    void stop();

    uint64_t blocksRun() const noexcept;

    // Blocks whose output was not one value throughout: return audio being played.
    uint64_t varyingBlocks() const noexcept;

    uint64_t automationSteps() const noexcept;

    // What the watched processBlock and processBlockBypassed calls did. Read after stop().
    const audioThreadCounter::Tally& blockTally() const noexcept { return blocks; }

    // The first block (counted from 0) in which something was counted; -1 when none.
    int64_t firstCountedBlock() const noexcept { return firstCounted; }

    // What the automation steps did (the parameter's notifications, the processor's listener
    // and the framework's around it). Read after stop().
    const audioThreadCounter::Tally& automationTally() const noexcept { return automation; }

private:
    void run();
    void applyAutomation (int request);

    static constexpr int noRequest = -1;

    BridgeProcessor& processor;
    const double rate;
    const int blockSize;
    juce::RangedAudioParameter* const enabledParameter;

    std::atomic<bool> stopRequested { false };
    std::atomic<int> automationRequest { noRequest };
    std::atomic<bool> bypassed { false };
    std::atomic<int> stallRequestMs { 0 };

    std::atomic<uint64_t> blocksDone { 0 };
    std::atomic<uint64_t> varyingDone { 0 };
    std::atomic<uint64_t> automationDone { 0 };

    // Written by the audio thread only; read by others after the join in stop().
    audioThreadCounter::Tally blocks;
    audioThreadCounter::Tally automation;
    int64_t firstCounted = -1;

    std::thread thread;
};
