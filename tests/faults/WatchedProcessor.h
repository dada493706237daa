#pragma once

#include "processor/BridgeProcessor.h"

#include <chrono>
#include <cstdint>
#include <vector>

// Farrow Return's processor with a watch on every block the host runs: how long processBlock
// took, whether every sample came out finite and within [-1, 1], whether the block was silent,
// the transport's state just before and just after it and whether the reader was playing at its
// end. The fault runs assert the facts and print the times as figures only.
class WatchedProcessor : public BridgeProcessor
{
public:
    struct Block
    {
        uint32_t endMs = 0;        // millisecond counter just after processBlock
        double startMs = 0.0;      // steady clock, from the watch's construction
        double durationMs = 0.0;
        TransportState before = TransportState::Searching;
        TransportState after = TransportState::Searching;
        bool playing = false;
        uint32_t underruns = 0;    // the reader's count at its end
        uint32_t fillBefore = 0;   // samples waiting in the playback ring at its start
        bool silent = true;        // every sample exactly 0
        bool finite = true;
        bool withinUnit = true;    // every sample within [-1, 1]

        bool connectedThroughout() const noexcept
        {
            return before == TransportState::Connected && after == TransportState::Connected;
        }
        bool disconnectedThroughout() const noexcept
        {
            return before != TransportState::Connected && after != TransportState::Connected;
        }
    };

    WatchedProcessor();

    using BridgeProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // Every block so far, in order; only the thread that runs the blocks may look.
    const std::vector<Block>& blocks() const noexcept { return watched; }

private:
    std::vector<Block> watched;
    std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
};
