/*
 * Implements the three thread views of a Transport together with the Transport's audio-side
 * operations. The audio and message views forward each call to the Transport or touch its atomics
 * with relaxed order, the network view binds references to the Transport's members, and Transport
 * hands out the views on request. Each view holds only a reference, so it must not outlive the
 * Transport it came from.
 */
#include "engine/Transport.h"

void TransportAudioSide::setActive (bool allow) noexcept
{
    transport.active.store (allow, std::memory_order_relaxed);
}

bool TransportAudioSide::isConnected() const noexcept
{
    return transport.state.load (std::memory_order_relaxed) == TransportState::Connected;
}

void TransportAudioSide::pushTxFrame (const int16_t* pcm, uint32_t captureTimeMs) noexcept
{
    transport.pushTxFrame (pcm, captureTimeMs);
}

void TransportAudioSide::updateDriftControl() noexcept
{
    transport.updateDriftControl();
}

PlaybackRing& TransportAudioSide::playbackRing() noexcept
{
    return transport.playbackRing;
}

void TransportMessageSide::setDevice (const juce::String& name) { transport.setDevice (name); }
juce::String TransportMessageSide::getDeviceName() const { return transport.getDeviceName(); }

std::vector<DiscoveredDevice> TransportMessageSide::getDiscoveredDevices() const
{
    return transport.getDiscoveredDevices();
}

juce::String TransportMessageSide::getStatusText() const { return transport.getStatusText(); }

// Each field is a separate relaxed load, so one reading can mix moments; underruns and trims come
// from the playback ring's own counters, not from Transport's atomics.
TrafficCounts TransportMessageSide::readCounters() const noexcept
{
    TrafficCounts counts;
    counts.txPackets = transport.txPackets.load (std::memory_order_relaxed);
    counts.rxPackets = transport.rxPackets.load (std::memory_order_relaxed);
    counts.lostPackets = transport.lostPackets.load (std::memory_order_relaxed);
    counts.droppedBlocks = transport.droppedBlocks.load (std::memory_order_relaxed);
    counts.underruns = transport.playbackRing.underrunCount();
    counts.trims = transport.playbackRing.trimCount();
    counts.ioErrors = transport.ioErrors.load (std::memory_order_relaxed);
    return counts;
}

void TransportMessageSide::setActive (bool allow) noexcept
{
    transport.active.store (allow, std::memory_order_relaxed);
}

// Each reference member is bound to the Transport's member of the same name, and the two constants
// are copied, which is safe because they are written before the thread starts.
TransportNetworkSide::TransportNetworkSide (Transport& t) noexcept
    : isSend (t.isSend),
      sessionId (t.sessionId),
      sendSequence (t.sendSequence),
      active (t.active),
      state (t.state),
      interfaceCount (t.interfaceCount),
      selectionGeneration (t.selectionGeneration),
      resyncRequest (t.resyncRequest),
      txPackets (t.txPackets),
      rxPackets (t.rxPackets),
      lostPackets (t.lostPackets),
      droppedBlocks (t.droppedBlocks),
      ioErrors (t.ioErrors),
      sendQueue (t.sendQueue),
      playbackRing (t.playbackRing),
      lock (t.lock),
      selectedDevice (t.selectedDevice),
      connectionDescription (t.connectionDescription),
      devices (t.devices),
      thread (t)
{
}

bool TransportNetworkSide::threadShouldExit() const { return thread.threadShouldExit(); }
void TransportNetworkSide::wait (int milliseconds) const { thread.wait (milliseconds); }

// The audio thread's two operations, in its view's terms.

void Transport::pushTxFrame (const int16_t* pcm, uint32_t captureTimeMs) noexcept
{
    // A full queue keeps the blocks it already holds and loses the newest one: the audio
    // thread never waits for room.
    if (! sendQueue.push (pcm, captureTimeMs))
        droppedBlocks.fetch_add (1, std::memory_order_relaxed); // the network thread counts here too
}

// The restart request is followed first, comparing the network thread's counter with resyncSeen,
// so the trim and steer step in the same block already sees any restart asked for since the last
// block.
void Transport::updateDriftControl() noexcept
{
    playbackRing.followRestartRequest (resyncRequest, resyncSeen);
    playbackRing.trimAndSteer();
}

// The view is returned by value; it carries only a reference, so the Transport itself is not
// copied.
TransportAudioSide Transport::audioSide() noexcept { return TransportAudioSide (*this); }
TransportMessageSide Transport::messageSide() const noexcept
{
    return TransportMessageSide (const_cast<Transport&> (*this));
}
