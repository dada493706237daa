#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

class TransportNetworkSide;
struct ConnectionCycle;
struct PacketHeader;

// How the network thread's connection follows events: device announcements, claim replies, the
// device choice, the active flag, silence from the device or its stream, and socket failure.
// Each works on the transport and the current connection cycle, with the turn's nowMs and
// activeSnapshot already in the cycle. Network thread only.

// Forgets the device and starts searching again: flushes the send queue, resets the decoder,
// asks the audio side for a restart and clears the connection description.
void resetConnection (TransportNetworkSide& transport, ConnectionCycle& cycle);

// A valid Announce from port 45678 with its payload (the name) and the sender's dotted address:
// lists the device, connects it when no device is connected and it is the chosen one (or the
// choice is automatic), and drops the connected device when it comes back with a new session.
void handleAnnounce (TransportNetworkSide& transport, ConnectionCycle& cycle, const PacketHeader& header,
                     const uint8_t* payload, const juce::String& senderAddress);

// Whether a valid ClaimReply answers this transport's claim on the connected device while it is
// active: from deviceAddress:45678, for its own session and its own direction.
bool isClaimReplyAccepted (const PacketHeader& header, const juce::String& senderAddress, int senderPort,
                           const juce::String& deviceAddress, uint32_t sessionId, bool isSend,
                           bool activeSnapshot) noexcept;

// A valid ClaimReply from the main socket: when accepted, the device has answered (the timeout
// restarts) and the state becomes Connected, or DirectionBusy when another client holds the
// direction.
void handleClaimReply (TransportNetworkSide& transport, ConnectionCycle& cycle, const PacketHeader& header,
                       const juce::String& senderAddress, int senderPort);

// The turn's check of selectionGeneration: a new device choice drops the device and makes the
// discovery broadcast due in this very turn.
void followSelectionChange (TransportNetworkSide& transport, ConnectionCycle& cycle);

// The turn's check of activeSnapshot against the previous turn: audio restarts from nothing and
// the claims start over (due at once), keeping the device.
void followActiveChange (TransportNetworkSide& transport, ConnectionCycle& cycle);

// While active, a device that has not answered for 3,500 ms (since the last accepted reply, or
// since the connect or the last change of active) is dropped.
void checkDeviceTimeout (TransportNetworkSide& transport, ConnectionCycle& cycle);

// A return stream with no decoded packet for 500 ms has ended: the next packet starts it afresh.
void checkAudioStall (TransportNetworkSide& transport, ConnectionCycle& cycle);

// The main socket has failed: counted under "IO", the connection reset, the state SocketError.
// The caller then ends the connection cycle.
void enterSocketError (TransportNetworkSide& transport, ConnectionCycle& cycle);
