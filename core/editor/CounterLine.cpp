#include "editor/CounterLine.h"

juce::String buildCounterLine (const TrafficCounts& counts)
{
    // juce::String's unsigned constructor writes plain decimal digits, so a counter near its
    // wrap reads 4294967295 rather than turning negative.
    auto number = [] (uint32_t value) { return juce::String (static_cast<unsigned int> (value)); };

    return "TX " + number (counts.txPackets)
         + "   RX " + number (counts.rxPackets)
         + "   Lost " + number (counts.lostPackets)
         + "   Drop " + number (counts.droppedBlocks)
         + "   Under " + number (counts.underruns)
         + "   Trim " + number (counts.trims)
         + "   IO " + number (counts.ioErrors);
}
