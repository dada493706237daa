#pragma once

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
