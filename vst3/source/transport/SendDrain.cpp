#include "SendDrain.h"

#include "ConnectionCycle.h"
#include "Transport.h"

// Placeholder until the send path lands: nothing is drained.
void drainSendQueue (Transport&, ConnectionCycle&, juce::DatagramSocket&)
{
}
