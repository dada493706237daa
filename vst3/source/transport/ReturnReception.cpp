#include "ReturnReception.h"

#include "ConnectionCycle.h"
#include "Transport.h"

// Placeholder until the return path lands: every packet is ignored.
void receiveOpusAudio (Transport&, ConnectionCycle&, const PacketHeader&, const uint8_t*,
                       const juce::String&, int)
{
}
