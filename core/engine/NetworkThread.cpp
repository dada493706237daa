// The body of the Transport's own thread: connection cycles made of loop turns.

#include "engine/Transport.h"

#include "engine/ConnectionCycle.h"
#include "engine/ConnectionStateMachine.h"
#include "engine/ControlPacketSender.h"
#include "engine/DiscoveryBroadcast.h"
#include "engine/InterfaceSockets.h"
#include "engine/NetworkIntervals.h"
#include "returnpath/ReturnReception.h"
#include "sendpath/SendDrain.h"
#include "wire/WireFormat.h"

#include <opus.h>

namespace
{
namespace intervals = networkIntervals;

// Read budgets of one turn; they bound the turn's work whatever arrives.
constexpr int maxReadsPerInterfaceSocket = 8;
constexpr int maxReadsFromMainSocket = 32;

enum class TurnEnd
{
    next,
    stop,
    socketError
};

// One datagram, without blocking, into the cycle's packet buffer. True when parsePacket accepts
// it; anything else, an empty read included, is dropped without a trace.
bool readPacket (juce::DatagramSocket& socket, ConnectionCycle& cycle, PacketHeader& header,
                 juce::String& senderAddress, int& senderPort)
{
    const auto bytes = socket.read (cycle.packetBuffer.data(), static_cast<int> (cycle.packetBuffer.size()),
                                    false, senderAddress, senderPort);
    return parsePacket (cycle.packetBuffer.data(), bytes, header);
}

const uint8_t* payloadOf (const ConnectionCycle& cycle) noexcept
{
    return cycle.packetBuffer.data() + wire::headerSize;
}

void sendClaimIfDue (TransportNetworkSide& transport, ConnectionCycle& cycle, juce::DatagramSocket& mainSocket)
{
    if (! cycle.activeSnapshot || cycle.deviceAddress.isEmpty()
        || ! intervals::isDue (cycle.nowMs, cycle.lastClaimMs, intervals::claimMs))
        return;

    cycle.lastClaimMs = cycle.nowMs;

    const auto direction = transport.isSend ? wire::directionSend : wire::directionReturn;

    if (! sendControlPacket (mainSocket, cycle.packetBuffer.data(), PacketType::Claim, direction,
                             transport.sessionId, cycle.deviceAddress, wire::controlPort))
        transport.ioErrors.fetch_add (1, std::memory_order_relaxed);
}

// The interface sockets only ever carry discovery: Announce is all they act on.
void receiveFromInterfaces (TransportNetworkSide& transport, ConnectionCycle& cycle, InterfaceSocketList& interfaceSockets)
{
    for (auto& element : interfaceSockets)
    {
        for (int read = 0; read < maxReadsPerInterfaceSocket; ++read)
        {
            if (element.socket->waitUntilReady (true, 0) != 1)
                break;

            PacketHeader header;
            juce::String senderAddress;
            int senderPort = 0;

            if (readPacket (*element.socket, cycle, header, senderAddress, senderPort)
                && header.type == static_cast<uint8_t> (PacketType::Announce)
                && senderPort == wire::controlPort)
                handleAnnounce (transport, cycle, header, payloadOf (cycle), senderAddress);
        }
    }
}

void receiveFromMain (TransportNetworkSide& transport, ConnectionCycle& cycle, juce::DatagramSocket& mainSocket)
{
    for (int read = 0; read < maxReadsFromMainSocket; ++read)
    {
        if (mainSocket.waitUntilReady (true, 0) != 1)
            return;

        PacketHeader header;
        juce::String senderAddress;
        int senderPort = 0;

        if (! readPacket (mainSocket, cycle, header, senderAddress, senderPort))
            continue;

        switch (static_cast<PacketType> (header.type))
        {
            case PacketType::Announce:
                if (senderPort == wire::controlPort)
                    handleAnnounce (transport, cycle, header, payloadOf (cycle), senderAddress);
                break;

            case PacketType::ClaimReply:
                handleClaimReply (transport, cycle, header, senderAddress, senderPort);
                break;

            case PacketType::OpusAudio:
                // A Send transport has no decoder and takes no return stream.
                if (! transport.isSend)
                    receiveOpusAudio (transport, cycle, header, payloadOf (cycle), senderAddress, senderPort);
                break;

            case PacketType::Discover:
            case PacketType::Claim:
            case PacketType::PcmAudio:
                break;
        }
    }
}

TurnEnd runLoopTurn (TransportNetworkSide& transport, ConnectionCycle& cycle, juce::DatagramSocket& mainSocket,
                     InterfaceSocketList& interfaceSockets)
{
    cycle.nowMs = juce::Time::getMillisecondCounter();
    // The one read of active in a turn; it is a plain flag, no data comes with it.
    cycle.activeSnapshot = transport.active.load (std::memory_order_relaxed);

    followSelectionChange (transport, cycle);
    followActiveChange (transport, cycle);
    checkDeviceTimeout (transport, cycle);
    checkAudioStall (transport, cycle);

    if (intervals::isDue (cycle.nowMs, cycle.lastRescanMs, intervals::rescanMs))
    {
        cycle.lastRescanMs = cycle.nowMs;
        rebuildInterfaceSockets (transport, interfaceSockets);
    }

    if (intervals::isDue (cycle.nowMs, cycle.lastBroadcastMs, intervals::discoveryMs))
    {
        cycle.lastBroadcastMs = cycle.nowMs;
        broadcastDiscovery (transport, cycle, mainSocket, interfaceSockets);
    }

    // Before the receive steps: a device connected in this turn gets its first Claim next turn.
    sendClaimIfDue (transport, cycle, mainSocket);
    receiveFromInterfaces (transport, cycle, interfaceSockets);

    const auto mainReadable = mainSocket.waitUntilReady (true, intervals::mainWaitMs);
    if (mainReadable < 0)
    {
        enterSocketError (transport, cycle);
        return TurnEnd::socketError;
    }

    // The wait is itself a read test of the main socket: when it has just found nothing in
    // 2 ms, the receive step's first test would only say so again. An idle turn so makes one
    // wait and no second system call on the main socket.
    if (mainReadable == 1)
        receiveFromMain (transport, cycle, mainSocket);

    if (transport.isSend)
        drainSendQueue (transport, cycle, mainSocket);

    return transport.threadShouldExit() ? TurnEnd::stop : TurnEnd::next;
}

// Everything a cycle knows starts afresh: no device, the current choice, empty buffers, and the
// first turn broadcasting at once.
void beginCycle (TransportNetworkSide& transport, ConnectionCycle& cycle)
{
    cycle.seenSelectionGeneration = transport.selectionGeneration.load (std::memory_order_acquire);
    cycle.deviceAddress = {};
    {
        const juce::ScopedLock sl (transport.lock);
        cycle.selectedName = transport.selectedDevice;
    }
    cycle.deviceSession = 0;

    const auto t1 = juce::Time::getMillisecondCounter();
    const auto t2 = juce::Time::getMillisecondCounter();
    const auto t3 = juce::Time::getMillisecondCounter();

    cycle.acked = false;
    cycle.streaming = false;
    cycle.decoderPrimed = false;
    cycle.packetBuffer.fill (0);
    cycle.decodeBuffer.fill (0);

    resetConnection (transport, cycle);

    if (transport.threadShouldExit())
        return;

    cycle.connectTimeMs = 0;
    cycle.lastAckMs = 0;
    cycle.lastAudioMs = 0;
    cycle.lastBroadcastMs = intervals::dueNow (t1, intervals::discoveryMs);
    cycle.lastClaimMs = intervals::dueNow (t2, intervals::claimMs);
    cycle.lastActive = false;
    cycle.expectedSequence = 0;
    cycle.lastRescanMs = t3;
}

// A pause that a stop request ends at once (stopThread notifies the thread's event).
void pause (TransportNetworkSide& transport, int milliseconds)
{
    if (! transport.threadShouldExit())
        transport.wait (milliseconds);
}

void runConnectionCycle (TransportNetworkSide& transport, OpusDecoder* decoder)
{
    transport.interfaceCount.exchange (0, std::memory_order_relaxed);

    juce::DatagramSocket mainSocket (true);

    if (! mainSocket.bindToPort (0))
    {
        transport.setState (TransportState::SocketError);
        transport.ioErrors.fetch_add (1, std::memory_order_relaxed);
        pause (transport, intervals::bindRetryPauseMs);
        return;
    }

    InterfaceSocketList interfaceSockets;
    rebuildInterfaceSockets (transport, interfaceSockets);

    {
        ConnectionCycle cycle;
        cycle.opusDecoder = decoder;
        beginCycle (transport, cycle);

        if (! transport.threadShouldExit())
            while (runLoopTurn (transport, cycle, mainSocket, interfaceSockets) == TurnEnd::next)
            {
            }

        // Whatever the ring holds belongs to a connection that is over.
        PlaybackRing::requestRestart (transport.resyncRequest);
        pause (transport, intervals::cycleEndPauseMs);
    }

    closeInterfaceSockets (interfaceSockets);
    // mainSocket closes as it leaves scope, after the interface sockets.
}
} // namespace

void Transport::run()
{
    // From here on the thread works through its own view of the transport.
    TransportNetworkSide network (*this);
    OpusDecoder* decoder = nullptr;

    if (! isSend)
    {
        int error = OPUS_OK;
        decoder = opus_decoder_create (static_cast<opus_int32> (wire::sampleRate), 2, &error);

        // Without a decoder the Return direction can do nothing: report it and end for good.
        if (decoder == nullptr || error != OPUS_OK)
        {
            if (decoder != nullptr)
                opus_decoder_destroy (decoder);

            ioErrors.fetch_add (1, std::memory_order_relaxed);
            network.setState (TransportState::SocketError);
            return;
        }
    }

    while (! threadShouldExit())
        runConnectionCycle (network, decoder);

    interfaceCount.exchange (0, std::memory_order_relaxed);

    if (decoder != nullptr)
        opus_decoder_destroy (decoder);
}
