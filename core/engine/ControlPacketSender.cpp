#include "engine/ControlPacketSender.h"

bool sendControlPacket (juce::DatagramSocket& socket, uint8_t* buffer, PacketType type, uint16_t flags,
                        uint32_t session, const juce::String& host, int port)
{
    writePacketHeader (buffer, type, flags, session, 0, juce::Time::getMillisecondCounter(), 0);

    // write blocks on a socket that is not writable; the zero-time test keeps the turn short.
    if (socket.waitUntilReady (false, 0) != 1)
        return false;

    return socket.write (host, port, buffer, wire::headerSize) == wire::headerSize;
}
