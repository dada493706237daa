#pragma once

namespace juce
{
class DatagramSocket;
}

class Transport;
struct ConnectionCycle;

// Send direction, network thread, once per loop turn: takes up to 16 queued blocks and sends each
// fresh one as a PcmAudio packet to the connected device's audio port.
void drainSendQueue (Transport& transport, ConnectionCycle& cycle, juce::DatagramSocket& mainSocket);
