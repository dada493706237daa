/*
 * Moves the network thread's connection between Searching, Connecting, Connected, DirectionBusy
 * and SocketError. The handlers read the turn's nowMs and activeSnapshot from the cycle and change
 * the cycle's fields. They publish through the transport: the state through setState, the device
 * list and connection description under its lock, and playback restarts through resyncRequest.
 * Wherever the stream is dropped, decoderPrimed, the decoder state and the playback restart are
 * cleared or requested together, so nothing from the old stream carries into the next one.
 */
#include "engine/ConnectionStateMachine.h"

#include "engine/ConnectionCycle.h"
#include "engine/DeviceList.h"
#include "engine/NetworkIntervals.h"
#include "engine/Transport.h"
#include "wire/WireFormat.h"

#include "input/Utf8.h"

namespace
{
// The restart is only requested here; the audio side picks it up from resyncRequest.
void requestRestart (TransportNetworkSide& transport) noexcept
{
    PlaybackRing::requestRestart (transport.resyncRequest);
}

// Keeps decoderPrimed and the decoder in step: each caller that drops the stream clears both at
// once.
void forgetStream (ConnectionCycle& cycle) noexcept
{
    cycle.decoderPrimed = false;
    cycle.resetDecoder();
}

// Takes a device before any claim reply: the state is Connecting and connectTimeMs starts the
// timeout. The lock is taken last and covers only the shared description string.
void connect (TransportNetworkSide& transport, ConnectionCycle& cycle, const juce::String& name,
              const juce::String& address, uint32_t session)
{
    cycle.deviceAddress = address;
    cycle.deviceSession = session;
    cycle.connectTimeMs = cycle.nowMs;
    // dueNow wraps below zero. At nowMs 500 this stores 4294966796, whose unsigned age is 1000, so
    // the Claim is due in this very turn.
    cycle.lastClaimMs = networkIntervals::dueNow (cycle.nowMs, networkIntervals::claimMs);
    transport.setState (TransportState::Connecting);

    const juce::ScopedLock sl (transport.lock);
    transport.connectionDescription = name + " @ " + address;
}
} // namespace

// Clears everything tied to the device, so the next connect starts with no session, no stream and
// no acknowledgement.
void resetConnection (TransportNetworkSide& transport, ConnectionCycle& cycle)
{
    transport.sendQueue.flush();
    cycle.deviceAddress = {};
    cycle.deviceSession = 0;
    cycle.streaming = false;
    // With acked cleared, checkDeviceTimeout measures the next device from its connectTimeMs
    // rather than from an old reply.
    cycle.acked = false;
    transport.setState (TransportState::Searching);
    forgetStream (cycle);
    requestRestart (transport);

    const juce::ScopedLock sl (transport.lock);
    transport.connectionDescription = {};
}

void handleAnnounce (TransportNetworkSide& transport, ConnectionCycle& cycle, const PacketHeader& header,
                     const uint8_t* payload, const juce::String& senderAddress)
{
    // A name that is not well-formed UTF-8 names no device, like any other that does not
    // normalise; the framework's string code must not see it.
    if (! untrusted::isValidUtf8 (payload, header.payloadLength))
        return;

    // Normalised before the lock is taken: the lock is held for list work only.
    const auto name = Transport::normaliseDeviceName (
        juce::String::fromUTF8 (reinterpret_cast<const char*> (payload), header.payloadLength));

    // Empty names are kept out: list entries are never empty, and an empty selectedName means the
    // automatic choice.
    if (name.isEmpty())
        return;

    {
        // The block releases the lock before connect takes it again for the description.
        const juce::ScopedLock sl (transport.lock);
        deviceList::noteAnnounce (transport.devices, name, senderAddress, cycle.nowMs);
    }

    // A device that found no room in the list can still be connected.
    if (cycle.deviceAddress.isEmpty())
    {
        // With the automatic choice, the first device to announce while none is connected is
        // taken; a named choice waits for that exact normalised name. Announces from any other
        // address, or from the connected one with its known session, only refresh the list.
        if (cycle.selectedName.isEmpty() || cycle.selectedName == name)
            connect (transport, cycle, name, senderAddress, header.session);
    }
    else if (cycle.deviceAddress == senderAddress && header.session != cycle.deviceSession)
    {
        // The device has restarted and forgotten our claim; a later Announce connects it again.
        resetConnection (transport, cycle);
    }
}

bool isClaimReplyAccepted (const PacketHeader& header, const juce::String& senderAddress, int senderPort,
                           const juce::String& deviceAddress, uint32_t sessionId, bool isSend,
                           bool activeSnapshot) noexcept
{
    // The busy bit is masked off before the compare. When sending, the flags may be directionSend
    // or directionSend with claimReplyBusy, and both count as an answer for this direction.
    const auto direction = isSend ? wire::directionSend : wire::directionReturn;

    // Replies that arrive while inactive are dropped too; checkDeviceTimeout skips inactive turns,
    // so the silence is not counted then.
    return deviceAddress.isNotEmpty()
        && senderAddress == deviceAddress
        && senderPort == wire::controlPort
        && header.session == sessionId
        && (header.flags & ~wire::claimReplyBusy) == direction
        && activeSnapshot;
}

void handleClaimReply (TransportNetworkSide& transport, ConnectionCycle& cycle, const PacketHeader& header,
                       const juce::String& senderAddress, int senderPort)
{
    if (! isClaimReplyAccepted (header, senderAddress, senderPort, cycle.deviceAddress,
                                transport.sessionId, transport.isSend, cycle.activeSnapshot))
        return;

    // Any accepted reply restarts the timeout, busy or not: a busy device is still answering.
    cycle.lastAckMs = cycle.nowMs;
    cycle.acked = true;

    const bool busy = (header.flags & wire::claimReplyBusy) != 0;

    // Only the step into DirectionBusy restarts playback; further busy replies change nothing.
    if (busy && transport.state.load (std::memory_order_relaxed) != TransportState::DirectionBusy)
    {
        forgetStream (cycle);
        requestRestart (transport);
    }

    // This runs on every accepted reply, so a reply without the busy bit after DirectionBusy
    // returns the state to Connected.
    transport.setState (busy ? TransportState::DirectionBusy : TransportState::Connected);
}

void followSelectionChange (TransportNetworkSide& transport, ConnectionCycle& cycle)
{
    // Acquire pairs with setDevice's release; the name itself is then copied under the lock, so
    // a choice made between the two reads is copied now and acted on again next turn.
    const auto generation = transport.selectionGeneration.load (std::memory_order_acquire);

    if (generation == cycle.seenSelectionGeneration)
        return;

    cycle.seenSelectionGeneration = generation;
    {
        const juce::ScopedLock sl (transport.lock);
        cycle.selectedName = transport.selectedDevice;
    }

    // The connection is reset even when the new choice names the connected device. Making the
    // broadcast due at once means the chosen device is looked for without waiting up to 1,000 ms.
    resetConnection (transport, cycle);
    cycle.lastBroadcastMs = networkIntervals::dueNow (cycle.nowMs, networkIntervals::discoveryMs);
}

// Unlike resetConnection, this keeps deviceAddress and the description. connectTimeMs restarts and
// acked is cleared, so the 3,500 ms timeout counts from the change and not from the first connect.
void followActiveChange (TransportNetworkSide& transport, ConnectionCycle& cycle)
{
    if (cycle.activeSnapshot == cycle.lastActive)
        return;

    transport.sendQueue.flush();
    cycle.streaming = false;
    cycle.acked = false;
    forgetStream (cycle);
    requestRestart (transport);
    transport.setState (cycle.deviceAddress.isNotEmpty() ? TransportState::Connecting
                                                           : TransportState::Searching);
    cycle.connectTimeMs = cycle.nowMs;
    cycle.lastClaimMs = networkIntervals::dueNow (cycle.nowMs, networkIntervals::claimMs);
    // Stored last, so the next turn compares against this snapshot.
    cycle.lastActive = cycle.activeSnapshot;
}

void checkDeviceTimeout (TransportNetworkSide& transport, ConnectionCycle& cycle)
{
    if (cycle.deviceAddress.isEmpty() || ! cycle.activeSnapshot)
        return;

    // Before any accepted reply, the timeout counts from the connect: a device connected at 10000
    // that never answers is dropped at nowMs 13500.
    const auto reference = cycle.acked ? cycle.lastAckMs : cycle.connectTimeMs;

    if (networkIntervals::isDue (cycle.nowMs, reference, networkIntervals::deviceTimeoutMs))
        resetConnection (transport, cycle);
}

void checkAudioStall (TransportNetworkSide& transport, ConnectionCycle& cycle)
{
    // With lastAudioMs 20000, the stall is due at nowMs 20500. The device and the state are kept;
    // only the stream starts over.
    if (! cycle.streaming || ! networkIntervals::isDue (cycle.nowMs, cycle.lastAudioMs, networkIntervals::audioStallMs))
        return;

    cycle.streaming = false;
    forgetStream (cycle);
    requestRestart (transport);
}

void enterSocketError (TransportNetworkSide& transport, ConnectionCycle& cycle)
{
    // Counted before the reset. resetConnection itself sets Searching, so setting SocketError
    // afterwards is what the window ends up seeing.
    transport.ioErrors.fetch_add (1, std::memory_order_relaxed);
    resetConnection (transport, cycle);
    transport.setState (TransportState::SocketError);
}
