/*
 * Binds the network thread's view to one Transport: the constructor copies the two constants and
 * points each reference member at the Transport's member of the same name, while the exit test and
 * the pause go to the thread itself.
 */
#include "engine/Transport.h"

// Every reference is fixed here, so the view must not outlive the Transport that Transport::run
// builds it from.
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
