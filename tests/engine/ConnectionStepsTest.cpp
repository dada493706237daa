// The network thread's connection steps, driven one by one on a transport whose thread is
// stopped: exact times, exact counts, no waiting.

#include <gtest/gtest.h>

#include "QuietTransport.h"
#include "engine/ConnectionStateMachine.h"
#include "engine/DiscoveryBroadcast.h"
#include "engine/InterfaceSockets.h"
#include "wire/WireFormat.h"

#include <string>
#include <vector>

namespace
{
// Two distinct session values for the same device. Announcing under the second after connecting
// under the first is what the restart test counts as a restart.
constexpr uint32_t firstSession = 0x5EED0001;
constexpr uint32_t restartedSession = 0x5EED0002;
// Source addresses as strings. The cycle's deviceAddress is compared against these directly.
const juce::String device { "10.200.0.2" };
const juce::String otherDevice { "10.200.0.3" };

// Builds an Announce header whose payloadLength is the byte count of name and passes the name
// bytes straight to handleAnnounce. The length comes only from payloadLength, so embedded NUL
// bytes reach the handler as well.
void announce (TransportNetworkSide& t, ConnectionCycle& c, const std::string& name, uint32_t session,
               const juce::String& from = device)
{
    PacketHeader h;
    h.type = static_cast<uint8_t> (PacketType::Announce);
    h.session = session;
    h.payloadLength = static_cast<uint16_t> (name.size());
    handleAnnounce (t, c, h, reinterpret_cast<const uint8_t*> (name.data()), from);
}

// Passes the sender address and port beside the header, so a test can change one of sender, port,
// session or direction code at a time. The defaults are the device and wire::controlPort, which
// together make a reply that is accepted.
void reply (TransportNetworkSide& t, ConnectionCycle& c, uint16_t flags, uint32_t session,
            const juce::String& from = device, int port = wire::controlPort)
{
    PacketHeader h;
    h.type = static_cast<uint8_t> (PacketType::ClaimReply);
    h.flags = flags;
    h.session = session;
    handleClaimReply (t, c, h, from, port);
}

// Fills the send queue with silent blocks so that a later step can be checked for emptying it.
void queueBlocks (TransportNetworkSide& t, int count)
{
    const int16_t pcm[TxBlock::samples] {};
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE (t.sendQueue.push (pcm, 0));
}

// Reads the description under t.lock, the same lock the tests take when they set it or the device
// list directly.
juce::String descriptionOf (TransportNetworkSide& t)
{
    const juce::ScopedLock sl (t.lock);
    return t.connectionDescription;
}

// Every step is called by hand on a QuietTransport and one ConnectionCycle. c.nowMs is fixed, so
// each expected time is exact. activeSnapshot and lastActive start equal and true, so
// followActiveChange sees no change unless a test makes one.
class ConnectionSteps : public ::testing::Test
{
protected:
    // false is the return direction; SendConnectionSteps passes true.
    ConnectionSteps (bool isSend = false) : t (isSend)
    {
        // 50000 is well above 1000, so a step that makes something due at once by setting it to
        // nowMs - 1000 gives 49000 with no wrap.
        c.nowMs = 50000;
        c.activeSnapshot = true;
        c.lastActive = true;
    }

    // With no device chosen, the first Announce connects.
    void connectFirstDevice()
    {
        announce (*t, c, "Studio-00A1F3", firstSession);
        ASSERT_EQ (c.deviceAddress, device);
    }

    // *t and t-> reach the network-side state the steps work on; t.message() is the side setDevice
    // and the status and list getters go through.
    QuietTransport t;
    ConnectionCycle c;
};

// Connecting, not Connected: no ClaimReply has been handled yet.
TEST_F (ConnectionSteps, UnderAutomaticChoiceTheFirstAnnounceConnectsEvenWhileInactive)
{
    // Both flags are cleared together, so inactivity is the steady state and not a change of
    // active.
    c.activeSnapshot = false;
    c.lastActive = false;

    announce (*t, c, "Studio-00A1F3", firstSession);

    EXPECT_EQ (c.deviceAddress, device);
    EXPECT_EQ (c.deviceSession, firstSession);
    // The connect time is the reference for the device timeout until the first reply is acked.
    EXPECT_EQ (c.connectTimeMs, 50000u);
    EXPECT_EQ (c.lastClaimMs, 49000u); // the first Claim is due at once
    EXPECT_EQ (t->state.load(), TransportState::Connecting);
    // "Studio-00A1F3" is shown under its normalised name, the last six digits behind "Farrow-",
    // followed by the sender's address.
    EXPECT_EQ (descriptionOf (*t), "Farrow-00A1F3 @ 10.200.0.2");

    // A later device is only listed.
    c.nowMs = 50100;
    // The lowercase digits "0000b2" are listed upper-cased, as "Farrow-0000B2".
    announce (*t, c, "Other-0000b2", 77, otherDevice);
    EXPECT_EQ (c.deviceAddress, device);
    EXPECT_EQ (descriptionOf (*t), "Farrow-00A1F3 @ 10.200.0.2");

    // Entries stay in the order of their first Announce, each stamped with nowMs at that Announce.
    const auto listed = t.message().getDiscoveredDevices();
    ASSERT_EQ (listed.size(), 2u);
    EXPECT_EQ (listed[0].name, "Farrow-00A1F3");
    EXPECT_EQ (listed[0].address, device);
    EXPECT_EQ (listed[0].lastSeenMs, 50000u);
    EXPECT_EQ (listed[1].name, "Farrow-0000B2");
    EXPECT_EQ (listed[1].address, otherDevice);
    EXPECT_EQ (listed[1].lastSeenMs, 50100u);
}

// The chosen name is compared with the normalised name of each Announce. "x-0000b2" normalises to
// "Farrow-0000B2" and so matches, while the first device is only listed.
TEST_F (ConnectionSteps, WithADeviceChosenOnlyThatDeviceConnects)
{
    c.selectedName = "Farrow-0000B2";

    announce (*t, c, "Studio-00A1F3", firstSession);
    EXPECT_TRUE (c.deviceAddress.isEmpty());
    EXPECT_EQ (t->state.load(), TransportState::Searching);
    EXPECT_EQ (t.message().getDiscoveredDevices().size(), 1u);

    announce (*t, c, "x-0000b2", 77, otherDevice);
    EXPECT_EQ (c.deviceAddress, otherDevice);
    EXPECT_EQ (c.deviceSession, 77u);
    EXPECT_EQ (descriptionOf (*t), "Farrow-0000B2 @ 10.200.0.3");
}

TEST_F (ConnectionSteps, AnAnnounceWhoseNameDoesNotNormaliseChangesNothing)
{
    // The snapshot covers state, resyncRequest and description, so any side effect of a refused
    // name would show.
    const auto before = ConnectionSnapshot::of (*t);

    // Names that are not well-formed UTF-8 are among them, also where the digits are fine.
    const std::vector<std::string> names { "Studio", "Studio-00A1F", "Studio-00A1F3 ", "\xff\xfe-00A1F3\xc3",
                                           std::string ("dev-\0" "0A1F3", 10), "Studio\xc3-00A1F3",
                                           "Studio\xc0\xad-00A1F3", "\xed\xa0\x80-00A1F3", "Studio-00A1F3\xe2" };
    // Each of these names must be neither listed nor connected. The ten-byte name holds an
    // embedded NUL: its literal is split so that the escape does not take in the following digit,
    // and the explicit length keeps the bytes after it.
    for (const auto& name : names)
        announce (*t, c, name, firstSession);

    EXPECT_TRUE (c.deviceAddress.isEmpty());
    EXPECT_TRUE (t.message().getDiscoveredDevices().empty());
    const auto after = ConnectionSnapshot::of (*t);
    EXPECT_EQ (after.state, before.state);
    EXPECT_EQ (after.resyncRequest, before.resyncRequest);
    EXPECT_EQ (after.description, before.description);
}

// The list is pre-filled to 32 entries under the lock, the capacity the device-list tests fill up
// to. None of these names is the one announced next.
TEST_F (ConnectionSteps, ADeviceThatFindsTheListFullIsNotListedButStillConnects)
{
    {
        const juce::ScopedLock sl (t->lock);
        for (int i = 0; i < 32; ++i)
            t->devices.push_back ({ "Farrow-1000" + juce::String (i).paddedLeft ('0', 2), otherDevice, 49000 });
    }

    // The full list refuses the new name, but the connection does not depend on the list.
    announce (*t, c, "Studio-00A1F3", firstSession);

    const auto listed = t.message().getDiscoveredDevices();
    EXPECT_EQ (listed.size(), 32u);
    for (const auto& d : listed)
        EXPECT_NE (d.name, "Farrow-00A1F3");
    EXPECT_EQ (c.deviceAddress, device);
    EXPECT_EQ (t->state.load(), TransportState::Connecting);
}

TEST_F (ConnectionSteps, ARestartedDeviceIsDroppedAndConnectsAgainWithItsNewSession)
{
    connectFirstDevice();
    // A grant with our own sessionId makes the state Connected, so the resync baseline is taken
    // from a connected device.
    reply (*t, c, wire::directionReturn, t->sessionId);
    ASSERT_EQ (t->state.load(), TransportState::Connected);
    const auto resync = t->resyncRequest.load();

    // The same session again, or another device with its own session, is no restart.
    announce (*t, c, "Studio-00A1F3", firstSession);
    // This device differs in name and address from the connected one, so its new session does not
    // count as a restart of the connected device.
    announce (*t, c, "Other-0000B2", restartedSession, otherDevice);
    EXPECT_EQ (t->state.load(), TransportState::Connected);
    EXPECT_EQ (t->resyncRequest.load(), resync);

    // A new session from the connected device drops it in this call but does not reconnect it. The
    // device and session are cleared, resyncRequest rises by one, and the state is Searching.
    announce (*t, c, "Studio-00A1F3", restartedSession);
    EXPECT_EQ (t->state.load(), TransportState::Searching);
    EXPECT_TRUE (c.deviceAddress.isEmpty());
    EXPECT_EQ (c.deviceSession, 0u);
    EXPECT_EQ (t->resyncRequest.load(), resync + 1);
    EXPECT_TRUE (descriptionOf (*t).isEmpty());

    c.nowMs += 20;
    // Only the next Announce connects again, under the new session, with connectTimeMs set to that
    // moment.
    announce (*t, c, "Studio-00A1F3", restartedSession);
    EXPECT_EQ (t->state.load(), TransportState::Connecting);
    EXPECT_EQ (c.deviceAddress, device);
    EXPECT_EQ (c.deviceSession, restartedSession);
    EXPECT_EQ (c.connectTimeMs, c.nowMs);
}

TEST_F (ConnectionSteps, ResetConnectionForgetsTheDeviceAndLeavesTimersAndChoiceAlone)
{
    connectFirstDevice();
    reply (*t, c, wire::directionReturn, t->sessionId);
    // Every field is given a distinct value, so the checks below show exactly which ones
    // resetConnection clears.
    queueBlocks (*t, 5);
    c.streaming = true;
    c.decoderPrimed = true;
    c.expectedSequence = 77;
    c.selectedName = "Farrow-00A1F3";
    c.lastBroadcastMs = 111;
    c.lastClaimMs = 222;
    c.lastRescanMs = 333;
    c.lastAudioMs = 444;
    const auto before = ConnectionSnapshot::of (*t);

    // resetConnection empties the queue and clears the device, streaming, acked and decoderPrimed.
    // It sets Searching, raises resyncRequest by one, and leaves the sequence, the choice and the
    // timers alone.
    resetConnection (*t, c);

    const auto after = ConnectionSnapshot::of (*t);
    EXPECT_EQ (after.queued, 0u);
    EXPECT_EQ (after.state, TransportState::Searching);
    EXPECT_EQ (after.resyncRequest, before.resyncRequest + 1);
    EXPECT_TRUE (after.description.isEmpty());
    // A reset is not counted as an I/O error, unlike enterSocketError.
    EXPECT_EQ (after.ioErrors, before.ioErrors);
    EXPECT_TRUE (c.deviceAddress.isEmpty());
    EXPECT_EQ (c.deviceSession, 0u);
    EXPECT_FALSE (c.streaming);
    EXPECT_FALSE (c.acked);
    EXPECT_FALSE (c.decoderPrimed);

    EXPECT_EQ (c.expectedSequence, 77u);
    EXPECT_EQ (c.selectedName, "Farrow-00A1F3");
    EXPECT_TRUE (c.lastActive);
    EXPECT_EQ (c.lastBroadcastMs, 111u);
    EXPECT_EQ (c.lastClaimMs, 222u);
    EXPECT_EQ (c.lastRescanMs, 333u);
    EXPECT_EQ (c.lastAudioMs, 444u);
    // 50000 comes from the grant handled while nowMs was 50000; the reset keeps it.
    EXPECT_EQ (c.lastAckMs, 50000u);

    // The device list is the list of what answers, not of what is connected.
    EXPECT_EQ (t.message().getDiscoveredDevices().size(), 1u);
}

TEST_F (ConnectionSteps, ClaimRepliesMoveBetweenConnectedAndDirectionBusy)
{
    connectFirstDevice();
    const auto resync = t->resyncRequest.load();

    c.nowMs = 50010;
    // A first grant gives Connected, acked and lastAckMs = nowMs, and does not restart playback.
    reply (*t, c, wire::directionReturn, t->sessionId);
    EXPECT_EQ (t->state.load(), TransportState::Connected);
    EXPECT_TRUE (c.acked);
    EXPECT_EQ (c.lastAckMs, 50010u);
    EXPECT_EQ (t->resyncRequest.load(), resync);

    // The first busy reply restarts playback once; more of them change nothing further.
    c.decoderPrimed = true;
    c.nowMs = 51010;
    // The busy flag is ORed onto the direction code. Only the step into DirectionBusy clears
    // decoderPrimed and raises resyncRequest.
    reply (*t, c, wire::directionReturn | wire::claimReplyBusy, t->sessionId);
    EXPECT_EQ (t->state.load(), TransportState::DirectionBusy);
    // Busy replies refresh lastAckMs too, so a busy device is not timed out.
    EXPECT_EQ (c.lastAckMs, 51010u);
    EXPECT_FALSE (c.decoderPrimed);
    EXPECT_EQ (t->resyncRequest.load(), resync + 1);

    // decoderPrimed is set true again to show that a second busy reply leaves it untouched.
    c.decoderPrimed = true;
    c.nowMs = 52010;
    reply (*t, c, wire::directionReturn | wire::claimReplyBusy, t->sessionId);
    EXPECT_EQ (t->state.load(), TransportState::DirectionBusy);
    EXPECT_EQ (c.lastAckMs, 52010u);
    EXPECT_TRUE (c.decoderPrimed);
    EXPECT_EQ (t->resyncRequest.load(), resync + 1);

    c.nowMs = 53010;
    // A grant after busy returns to Connected without another restart, and the description never
    // changed.
    reply (*t, c, wire::directionReturn, t->sessionId);
    EXPECT_EQ (t->state.load(), TransportState::Connected);
    EXPECT_TRUE (c.decoderPrimed);
    EXPECT_EQ (t->resyncRequest.load(), resync + 1);
    EXPECT_EQ (descriptionOf (*t), "Farrow-00A1F3 @ 10.200.0.2");
}

TEST_F (ConnectionSteps, RepliesThatAreNotOursChangeNothing)
{
    connectFirstDevice();
    const auto before = ConnectionSnapshot::of (*t);

    // Here the reply comes from the audio port instead of the control port.
    reply (*t, c, wire::directionReturn, t->sessionId, device, wire::audioPort);
    // This session differs from ours in one bit.
    reply (*t, c, wire::directionReturn, t->sessionId ^ 0x10, device);
    // This is the send direction code sent to a return-side transport.
    reply (*t, c, wire::directionSend, t->sessionId, device);
    // This busy reply comes from an address other than the connected device.
    reply (*t, c, wire::directionReturn | wire::claimReplyBusy, t->sessionId, otherDevice);
    c.activeSnapshot = false;
    // A fully matching reply is also ignored while inactive.
    reply (*t, c, wire::directionReturn, t->sessionId);

    const auto after = ConnectionSnapshot::of (*t);
    EXPECT_EQ (after.state, TransportState::Connecting);
    EXPECT_EQ (after.resyncRequest, before.resyncRequest);
    EXPECT_FALSE (c.acked);
    // Nothing has been acked since the connect, so lastAckMs is still 0.
    EXPECT_EQ (c.lastAckMs, 0u);
}

class SendConnectionSteps : public ConnectionSteps
{
protected:
    SendConnectionSteps() : ConnectionSteps (true) {}
};

// The send side takes only wire::directionSend as a grant; the return code leaves it Connecting.
TEST_F (SendConnectionSteps, TheSendDirectionIsGrantedWithCodeOne)
{
    connectFirstDevice();

    reply (*t, c, wire::directionReturn, t->sessionId);
    EXPECT_EQ (t->state.load(), TransportState::Connecting);

    reply (*t, c, wire::directionSend, t->sessionId);
    EXPECT_EQ (t->state.load(), TransportState::Connected);
}

TEST_F (ConnectionSteps, ANewChoiceDropsTheDeviceAndMakesTheBroadcastDueThisTurn)
{
    connectFirstDevice();
    // The current generation is marked as seen, so the first call finds no new choice.
    c.seenSelectionGeneration = t->selectionGeneration.load();
    const auto resync = t->resyncRequest.load();

    followSelectionChange (*t, c);
    EXPECT_EQ (c.deviceAddress, device); // nothing chosen since: nothing happens
    EXPECT_EQ (t->resyncRequest.load(), resync);

    // setDevice normalises "dev-0000b2" to "Farrow-0000B2" and moves selectionGeneration.
    t.message().setDevice ("dev-0000b2");
    c.nowMs = 60000;
    // The last broadcast was 100 ms ago. Afterwards it reads 59000, nowMs - 1000, which makes the
    // broadcast due on this turn.
    c.lastBroadcastMs = 59900;
    followSelectionChange (*t, c);

    EXPECT_EQ (c.selectedName, "Farrow-0000B2");
    EXPECT_EQ (c.seenSelectionGeneration, t->selectionGeneration.load());
    EXPECT_TRUE (c.deviceAddress.isEmpty());
    EXPECT_EQ (t->state.load(), TransportState::Searching);
    EXPECT_EQ (t->resyncRequest.load(), resync + 1);
    EXPECT_TRUE (descriptionOf (*t).isEmpty());
    EXPECT_EQ (c.lastBroadcastMs, 59000u);
}

TEST_F (ConnectionSteps, AChangeOfActiveRestartsTheClaimsAndKeepsTheDevice)
{
    c.activeSnapshot = false;
    c.lastActive = false;
    // The device is connected while inactive, so the change below is a switch from false to true
    // with a device present.
    connectFirstDevice();
    queueBlocks (*t, 3);
    c.streaming = true;
    c.decoderPrimed = true;
    const auto resync = t->resyncRequest.load();

    c.nowMs = 70000;
    c.activeSnapshot = true;
    // The switch empties the queue, clears streaming, acked and decoderPrimed, and raises
    // resyncRequest by one. It also restarts Connecting with connectTimeMs 70000 and lastClaimMs
    // 69000, so a Claim is due at once, and it keeps the device and its session.
    followActiveChange (*t, c);

    EXPECT_EQ (ConnectionSnapshot::of (*t).queued, 0u);
    EXPECT_FALSE (c.streaming);
    EXPECT_FALSE (c.acked);
    EXPECT_FALSE (c.decoderPrimed);
    EXPECT_EQ (t->resyncRequest.load(), resync + 1);
    EXPECT_EQ (t->state.load(), TransportState::Connecting);
    EXPECT_EQ (c.connectTimeMs, 70000u);
    EXPECT_EQ (c.lastClaimMs, 69000u);
    EXPECT_TRUE (c.lastActive);
    EXPECT_EQ (c.deviceAddress, device);
    EXPECT_EQ (c.deviceSession, firstSession);
    EXPECT_EQ (descriptionOf (*t), "Farrow-00A1F3 @ 10.200.0.2");

    // An unchanged flag is no change.
    followActiveChange (*t, c);
    EXPECT_EQ (t->resyncRequest.load(), resync + 1);

    // Going inactive while connected falls back to Connecting, not to Searching.
    reply (*t, c, wire::directionReturn, t->sessionId);
    ASSERT_EQ (t->state.load(), TransportState::Connected);
    c.activeSnapshot = false;
    followActiveChange (*t, c);
    EXPECT_EQ (t->state.load(), TransportState::Connecting);
    EXPECT_FALSE (c.acked);
}

TEST_F (ConnectionSteps, AChangeOfActiveWithoutADeviceStaysSearching)
{
    c.lastActive = false;
    // Without a device only lastActive follows the flag, and the state stays Searching.
    followActiveChange (*t, c);
    EXPECT_EQ (t->state.load(), TransportState::Searching);
    EXPECT_TRUE (c.lastActive);
}

// The reference time is connectTimeMs until acked and lastAckMs after; dropped is the expected
// outcome.
struct TimeoutCase
{
    const char* what;
    uint32_t connectTimeMs;
    bool acked;
    uint32_t lastAckMs;
    uint32_t nowMs;
    bool active;
    bool dropped;
};

// The case text is what gtest prints for a failing parameter.
void PrintTo (const TimeoutCase& tc, std::ostream* os)
{
    *os << tc.what;
}

class DeviceTimeout : public ConnectionSteps, public ::testing::WithParamInterface<TimeoutCase>
{
};

TEST_P (DeviceTimeout, Comes3500MsAfterTheReference)
{
    const auto& tc = GetParam();
    connectFirstDevice();
    // The cycle is overwritten after connecting, so only these values decide the outcome.
    c.connectTimeMs = tc.connectTimeMs;
    c.acked = tc.acked;
    c.lastAckMs = tc.lastAckMs;
    c.nowMs = tc.nowMs;
    c.activeSnapshot = tc.active;

    checkDeviceTimeout (*t, c);

    EXPECT_EQ (c.deviceAddress.isEmpty(), tc.dropped);
    // Without a drop the state stays Connecting, because the cases handle no reply.
    EXPECT_EQ (t->state.load(), tc.dropped ? TransportState::Searching : TransportState::Connecting);
}

// The device is dropped once nowMs minus the reference reaches 3500. 3499 keeps it and 3500 drops
// it. When acked, the reference is 12000, so 15499 keeps it though it is 5499 ms past the connect.
// Across the wrap the connect time is 2^32 - 1000, and 2499 gives an unsigned difference of 3499.
// Inactive cycles never time out.
INSTANTIATE_TEST_SUITE_P (
    Cases, DeviceTimeout,
    ::testing::Values (
        TimeoutCase { "no reply, 3499 ms after the connect", 10000, false, 0, 13499, true, false },
        TimeoutCase { "no reply, 3500 ms after the connect", 10000, false, 0, 13500, true, true },
        TimeoutCase { "acked: the last reply counts, not the connect", 10000, true, 12000, 15499, true, false },
        TimeoutCase { "acked, 3500 ms after the last reply", 10000, true, 12000, 15500, true, true },
        TimeoutCase { "inactive: no timeout at all", 10000, false, 0, 60000, false, false },
        TimeoutCase { "across the wrap, 3499 ms", 0u - 1000, false, 0, 2499, true, false },
        TimeoutCase { "across the wrap, 3500 ms", 0u - 1000, false, 0, 2500, true, true }));

TEST_F (ConnectionSteps, AStalledStreamRestartsPlaybackAndKeepsTheConnection)
{
    connectFirstDevice();
    reply (*t, c, wire::directionReturn, t->sessionId);
    c.streaming = true;
    c.decoderPrimed = true;
    c.lastAudioMs = 0u - 100; // also across the wrap
    const auto resync = t->resyncRequest.load();

    // With lastAudioMs at 2^32 - 100, 399 is 499 ms later across the wrap, one short of the stall.
    c.nowMs = 399;
    checkAudioStall (*t, c);
    EXPECT_TRUE (c.streaming);
    EXPECT_TRUE (c.decoderPrimed);
    EXPECT_EQ (t->resyncRequest.load(), resync);

    c.nowMs = 400;
    // 400 is 500 ms later: the stall clears streaming and decoderPrimed and raises resyncRequest,
    // but keeps Connected, acked and the device.
    checkAudioStall (*t, c);
    EXPECT_FALSE (c.streaming);
    EXPECT_FALSE (c.decoderPrimed);
    EXPECT_EQ (t->resyncRequest.load(), resync + 1);
    EXPECT_EQ (t->state.load(), TransportState::Connected);
    EXPECT_TRUE (c.acked);
    EXPECT_EQ (c.deviceAddress, device);

    // Without a stream there is nothing to stall.
    c.nowMs = 90000;
    // streaming is now false, so even 90000 triggers no further restart.
    checkAudioStall (*t, c);
    EXPECT_EQ (t->resyncRequest.load(), resync + 1);
}

TEST_F (ConnectionSteps, AnErrorOnTheMainSocketCountsResetsAndShowsSocketError)
{
    connectFirstDevice();
    queueBlocks (*t, 2);
    const auto before = ConnectionSnapshot::of (*t);

    // enterSocketError counts one I/O error and raises resyncRequest. It sets SocketError, empties
    // the queue, drops the device and clears the description.
    enterSocketError (*t, c);

    const auto after = ConnectionSnapshot::of (*t);
    EXPECT_EQ (after.ioErrors, before.ioErrors + 1);
    EXPECT_EQ (after.resyncRequest, before.resyncRequest + 1);
    EXPECT_EQ (after.state, TransportState::SocketError);
    EXPECT_EQ (after.queued, 0u);
    EXPECT_TRUE (after.description.isEmpty());
    EXPECT_TRUE (c.deviceAddress.isEmpty());
    EXPECT_EQ (t.message().getStatusText(), "UDP socket error; retrying");
}

TEST (DeviceChoice, SetDeviceMovesTheGenerationOnlyOnARealChange)
{
    QuietTransport t (false);
    auto generation = [&t] { return t->selectionGeneration.load(); };
    const auto start = generation();

    // Trimmed and normalised to a new choice, this moves the generation by one.
    t.message().setDevice ("  dev-1a2b3c  ");
    EXPECT_EQ (t.message().getDeviceName(), "Farrow-1A2B3C");
    EXPECT_EQ (generation(), start + 1);

    // Different text with the same normalised name is no change.
    t.message().setDevice ("Farrow-1a2b3c");
    EXPECT_EQ (t.message().getDeviceName(), "Farrow-1A2B3C");
    EXPECT_EQ (generation(), start + 1);

    // An unnormalisable name gives the empty choice, which differs from the last one, so the
    // generation moves.
    t.message().setDevice ("no device here");
    EXPECT_EQ (t.message().getDeviceName(), "");
    EXPECT_EQ (generation(), start + 2);

    // Empty after empty is no change.
    t.message().setDevice ("");
    EXPECT_EQ (generation(), start + 2);

    // 63 x's and "-ABCDEF" make 70 characters. The cut to 64 leaves "xxx…x-", which normalises to
    // empty, the current choice.
    t.message().setDevice (juce::String::repeatedString ("x", 63) + "-ABCDEF");
    EXPECT_EQ (t.message().getDeviceName(), "");
    EXPECT_EQ (generation(), start + 2);
}

TEST (StatusLine, ReadsTheStateAndTheDescriptionOfTheTransport)
{
    QuietTransport t (false);

    // A stopped thread leaves no interface sockets behind.
    EXPECT_EQ (t->interfaceCount.load(), 0u);
    // With no interface sockets the count shown is 0.
    t->state.store (TransportState::Searching);
    EXPECT_EQ (t.message().getStatusText(), "Searching on 0 IPv4 interface(s)");

    t->state.store (TransportState::Connected);
    {
        const juce::ScopedLock sl (t->lock);
        t->connectionDescription = "Farrow-00A1F3 @ 10.200.0.2";
    }
    EXPECT_EQ (t.message().getStatusText(), "Connected | Farrow-00A1F3 @ 10.200.0.2");

    {
        const juce::ScopedLock sl (t->lock);
        t->connectionDescription = {};
    }
    // With no description, the busy text has no " | " part.
    t->state.store (TransportState::DirectionBusy);
    EXPECT_EQ (t.message().getStatusText(), "Device direction is in use by another instance");
}

TEST (InterfaceSocketsBinding, EachUsableLocalAddressGetsOneSocketWithItsDirectedBroadcast)
{
    testnet::requireTestNetwork();
    const juce::IPAddress host (testnet::hostAddress());
    ASSERT_FALSE (host.isNull());

    // Loopback is not a usable address and the host is given twice, yet exactly one socket
    // results.
    auto list = bindInterfaceSockets ({ juce::IPAddress ("127.0.0.1"), host, host,
                                        juce::IPAddress ("10.200.0.77") /* not ours: bind fails */ });

    ASSERT_EQ (list.size(), 1u);
    // A socket bound to port 0 gets a free port, so its bound port is non-zero.
    EXPECT_GT (list[0].socket->getBoundPort(), 0);
    // Whatever the platform reports for the interface: 10.200.0.255 when the veth carries a
    // broadcast address, the null address where the platform gives none.
    EXPECT_EQ (list[0].broadcastAddress, juce::IPAddress::getInterfaceBroadcastAddress (host));

    // Closing empties the list as well.
    closeInterfaceSockets (list);
    EXPECT_TRUE (list.empty());
}

TEST (InterfaceSocketsBinding, ARebuildReplacesTheSocketsAndCountsThem)
{
    QuietTransport t (false);
    InterfaceSocketList list = bindInterfaceSockets (juce::IPAddress::getAllAddresses (false));
    ASSERT_EQ (list.size(), 1u);
    const auto oldPort = list[0].socket->getBoundPort();

    // The rebuild binds new sockets, so the port changes, and it publishes their number in
    // interfaceCount.
    rebuildInterfaceSockets (*t, list);

    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (t->interfaceCount.load(), 1u);
    EXPECT_NE (list[0].socket->getBoundPort(), oldPort);
    closeInterfaceSockets (list);
}

TEST_F (ConnectionSteps, TheDiscoveryBroadcastPrunesDevicesUnseenFor5000Ms)
{
    // The main socket is bound to any free port, and no interface sockets are passed.
    juce::DatagramSocket mainSocket (true);
    ASSERT_TRUE (mainSocket.bindToPort (0));
    InterfaceSocketList none;
    {
        const juce::ScopedLock sl (t->lock);
        // The entries are 4999, 5000 and 0 ms old; only the 5000 ms one should go.
        t->devices = { { "Farrow-000001", device, c.nowMs - 4999 },
                       { "Farrow-000002", device, c.nowMs - 5000 },
                       { "Farrow-000003", device, c.nowMs } };
    }
    const auto errors = t->ioErrors.load();

    broadcastDiscovery (*t, c, mainSocket, none);

    const auto listed = t.message().getDiscoveredDevices();
    ASSERT_EQ (listed.size(), 2u);
    EXPECT_EQ (listed[0].name, "Farrow-000001");
    EXPECT_EQ (listed[1].name, "Farrow-000003");
    // Sending the broadcast counted no I/O error.
    EXPECT_EQ (t->ioErrors.load(), errors);
}
} // namespace
