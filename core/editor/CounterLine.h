#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// One reading of the seven traffic counters, each taken on its own (not one snapshot).
struct TrafficCounts
{
    uint32_t txPackets = 0;
    uint32_t rxPackets = 0;
    uint32_t lostPackets = 0;
    uint32_t droppedBlocks = 0;
    uint32_t underruns = 0;
    uint32_t trims = 0;
    uint32_t ioErrors = 0;
};

// The window's counter line: "TX n   RX n   Lost n   Drop n   Under n   Trim n   IO n", every
// number unsigned decimal.
juce::String buildCounterLine (const TrafficCounts& counts);
