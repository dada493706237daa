// A running Transport against the device emulator, inside the test network: what goes over the
// wire, how the thread finds, chooses, claims and loses a device, and what the status line says.

#include <gtest/gtest.h>

#include "DeviceEmulator.h"
#include "Eventually.h"
#include "TestNetwork.h"
#include "engine/Transport.h"
#include "wire/WireFormat.h"
#include "Probes.h"

#include <cstdio>
#include <map>
#include <memory>
#include <thread>

namespace
{
void sleepMs (int ms)
{
    std::this_thread::sleep_for (std::chrono::milliseconds (ms));
}

std::string byteHex (int v)
{
    char text[4];
    std::snprintf (text, sizeof text, "%02x", v & 0xFF);
    return text;
}

std::string le16 (uint16_t v)
{
    char text[8];
    std::snprintf (text, sizeof text, "%02x%02x", v & 0xFF, v >> 8);
    return text;
}

std::string le32 (uint32_t v)
{
    return le16 (static_cast<uint16_t> (v)) + le16 (static_cast<uint16_t> (v >> 16));
}

uint32_t fromLe32Hex (const std::string& hex)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint32_t> (std::stoul (hex.substr (static_cast<size_t> (i) * 2, 2), nullptr, 16));
    return v;
}

// The 28 bytes of a header-only packet from this transport, apart from the clock reading.
void expectHeaderOnlyPacket (const EmulatorEvent& e, int type, uint16_t flags, uint32_t session)
{
    const auto hex = e.text ("hex");
    ASSERT_EQ (hex.size(), 56u) << hex;
    EXPECT_EQ (hex.substr (0, 32), "534f5331" "07" + byteHex (type) + le16 (flags) + le32 (session) + "00000000")
        << hex;
    EXPECT_EQ (hex.substr (40), "80bb0000" "0000" "0000") << hex;

    // Stamped when built: the same monotonic clock that the runner stamps the event with.
    const auto stamp = fromLe32Hex (hex.substr (32, 8));
    EXPECT_LT (e.atMs - stamp, 1000u) << "timestamp " << stamp << ", seen at " << e.atMs;
}

int portOf (const std::string& endpoint)
{
    return std::stoi (endpoint.substr (endpoint.find (':') + 1));
}

const juce::String deviceShown { "Farrow-00A1F3 @ 10.200.0.2" };

class LiveTransport : public ::testing::Test
{
protected:
    void SetUp() override { testnet::requireTestNetwork(); }

    // The device first, so that the transport's very first broadcast finds it.
    void start (std::vector<std::string> emulatorArguments, bool isSend)
    {
        emulator = std::make_unique<DeviceEmulator> (std::move (emulatorArguments));
        ASSERT_FALSE (emulator->hasEnded());
        transport = std::make_unique<Transport> (isSend);
    }

    void TearDown() override
    {
        transport.reset();
        emulator.reset();
    }

    TransportState state() const { return TransportProbe::network (*transport).state.load(); }
    uint32_t restartRequests() const { return TransportProbe::network (*transport).resyncRequest.load(); }

    bool becomes (TransportState wanted, int timeoutMs)
    {
        return eventually ([&] { return state() == wanted; }, timeoutMs);
    }

    bool shows (const juce::String& text, int timeoutMs)
    {
        return eventually ([&] { return transport->messageSide().getStatusText() == text; }, timeoutMs);
    }

    void activateAndConnect()
    {
        transport->messageSide().setActive (true);
        ASSERT_TRUE (becomes (TransportState::Connected, 2500)) << transport->messageSide().getStatusText();
    }

    std::unique_ptr<DeviceEmulator> emulator;
    std::unique_ptr<Transport> transport;
};

TEST_F (LiveTransport, TheMainAndTheInterfaceSocketSendTheSameDiscoverBytes)
{
    start ({}, false);

    // One round: the main socket to 255.255.255.255, the interface socket to 255.255.255.255
    // and, when the interface reports a directed broadcast address that reaches the device side
    // (10.200.0.255), there too.
    const juce::IPAddress host (testnet::hostAddress());
    const auto directed = juce::IPAddress::getInterfaceBroadcastAddress (host);
    const int interfaceCopies = ! directed.isNull() && directed != juce::IPAddress::broadcast() && directed != host ? 2 : 1;

    std::map<std::string, int> copiesPerSource;
    for (int i = 0; i < 1 + interfaceCopies; ++i)
    {
        const auto discover = emulator->waitFor ("discover", {}, 2000);
        ASSERT_TRUE (discover);
        expectHeaderOnlyPacket (*discover, 1, 0, transport->sessionId);
        EXPECT_EQ (discover->text ("from").rfind ("10.200.0.1:", 0), 0u) << discover->text ("from");
        ++copiesPerSource[discover->text ("from")];
    }
    ASSERT_EQ (copiesPerSource.size(), 2u);

    // The claims come from the main socket, which sent one copy.
    transport->messageSide().setActive (true);
    const auto claim = emulator->waitFor ("claim", {}, 2000);
    ASSERT_TRUE (claim);
    EXPECT_EQ (copiesPerSource[claim->text ("from")], 1);
    for (const auto& [from, copies] : copiesPerSource)
    {
        if (from != claim->text ("from"))
        {
            EXPECT_EQ (copies, interfaceCopies) << from;
        }
    }
}

class LiveClaims : public LiveTransport, public ::testing::WithParamInterface<bool>
{
};

TEST_P (LiveClaims, ClaimsGoOutOnceASecondOnlyWhileActiveWithTheDirectionsCode)
{
    const bool isSend = GetParam();
    const uint16_t direction = isSend ? 1 : 2;
    start ({}, isSend);

    // Connected from the Announce, but inactive: a Claim would be due at once, none comes.
    ASSERT_TRUE (becomes (TransportState::Connecting, 2500));
    sleepMs (300);
    EXPECT_TRUE (emulator->events ("claim").empty());

    const auto activatedAt = nowMs();
    transport->messageSide().setActive (true);
    const auto first = emulator->waitFor ("claim", {}, 1000);
    ASSERT_TRUE (first);
    EXPECT_LT (first->atMs - activatedAt, 300u);
    EXPECT_EQ (first->number ("flags"), direction);
    expectHeaderOnlyPacket (*first, 3, direction, transport->sessionId);

    const auto second = emulator->waitFor ("claim", {}, 2000);
    ASSERT_TRUE (second);
    EXPECT_GE (second->atMs - first->atMs, 950u);
    EXPECT_LE (second->atMs - first->atMs, 1300u);
    EXPECT_TRUE (becomes (TransportState::Connected, 1000));

    // Inactive again: the claims stop and the device stays, waiting in Connecting.
    transport->messageSide().setActive (false);
    ASSERT_TRUE (becomes (TransportState::Connecting, 500));
    emulator->clearEvents();
    const auto nextWouldBeDue = second->atMs + 1300;
    while (static_cast<int32_t> (nextWouldBeDue - nowMs()) > 0)
        sleepMs (5);
    EXPECT_TRUE (emulator->events ("claim").empty());
    EXPECT_TRUE (shows ("Connecting | " + deviceShown, 0));
}

INSTANTIATE_TEST_SUITE_P (Directions, LiveClaims, ::testing::Values (false, true),
                          [] (const auto& param) { return param.param ? "Send" : "Return"; });

TEST_F (LiveTransport, ConnectsToTheFirstDeviceAndShowsEachStateInTheStatusLine)
{
    start ({ "--no-announce" }, true);

    ASSERT_TRUE (shows ("Searching on 1 IPv4 interface(s)", 2000)) << transport->messageSide().getStatusText();

    emulator->command ("announce on");
    ASSERT_TRUE (shows ("Connecting | " + deviceShown, 2500)) << transport->messageSide().getStatusText();
    const auto listed = transport->messageSide().getDiscoveredDevices();
    ASSERT_EQ (listed.size(), 1u);
    EXPECT_EQ (listed[0].name, "Farrow-00A1F3");
    EXPECT_EQ (listed[0].address, "10.200.0.2");

    transport->messageSide().setActive (true);
    EXPECT_TRUE (shows ("Connected | " + deviceShown, 2500)) << transport->messageSide().getStatusText();

    emulator->command ("busy on");
    EXPECT_TRUE (shows ("Device direction is in use by another instance | " + deviceShown, 2500))
        << transport->messageSide().getStatusText();
}

TEST_F (LiveTransport, TheDeviceListHoldsEachNormalisedNameOnceAndAtMost32)
{
    // 41 names, all from one address; each Discover is answered by all of them.
    start ({ "--extra-names", "40" }, true);

    ASSERT_TRUE (eventually ([&] { return transport->messageSide().getDiscoveredDevices().size() >= 32; }, 2500));

    // Another round answers the same names again: nothing is added twice, nothing beyond 32.
    emulator->clearEvents();
    ASSERT_TRUE (emulator->waitFor ("discover", {}, 1500));
    ASSERT_TRUE (emulator->waitFor ("announce", [] (const EmulatorEvent& e) { return e.text ("name") == "Extra-000040"; }, 1000));
    sleepMs (20);

    const auto listed = transport->messageSide().getDiscoveredDevices();
    ASSERT_EQ (listed.size(), 32u);
    EXPECT_EQ (listed[0].name, "Farrow-00A1F3");
    for (int i = 1; i < 32; ++i)
    {
        EXPECT_EQ (listed[(size_t) i].name, "Farrow-" + juce::String (i).paddedLeft ('0', 6));
        EXPECT_EQ (listed[(size_t) i].address, "10.200.0.2");
    }
}

TEST_F (LiveTransport, OnlyTheChosenDeviceConnectsAndEveryNewChoiceSearchesAtOnce)
{
    start ({}, true);
    transport->messageSide().setDevice ("Other-0000B2");

    // The device answers and is listed, but it is not the chosen one.
    emulator->clearEvents();
    ASSERT_TRUE (emulator->waitFor ("announce", {}, 2000));
    ASSERT_TRUE (eventually ([&] { return transport->messageSide().getDiscoveredDevices().size() == 1; }, 500));
    EXPECT_EQ (transport->messageSide().getStatusText(), "Searching on 1 IPv4 interface(s)");

    // Right after a regular broadcast round (its copies answered and handled) the next round
    // is most of a second away; a new choice broadcasts at once.
    auto chooseRightAfterABroadcastRound = [&] (const char* name)
    {
        emulator->clearEvents();
        const auto regular = emulator->waitFor ("discover", {}, 1500);
        sleepMs (50);
        emulator->clearEvents();
        transport->messageSide().setDevice (name);
        return regular ? regular->atMs : 0;
    };

    const auto roundMs = chooseRightAfterABroadcastRound ("studio-00a1f3");
    ASSERT_TRUE (shows ("Connecting | " + deviceShown, 300)) << transport->messageSide().getStatusText();
    EXPECT_LT (nowMs() - roundMs, 500u);

    // Choosing another device while connected drops this one and searches at once.
    transport->messageSide().setActive (true);
    ASSERT_TRUE (becomes (TransportState::Connected, 2000));
    chooseRightAfterABroadcastRound ("Other-0000B2");
    const auto chosenAt = nowMs();
    EXPECT_TRUE (shows ("Searching on 1 IPv4 interface(s)", 300)) << transport->messageSide().getStatusText();
    const auto broadcast = emulator->waitFor ("discover", {}, 1500);
    ASSERT_TRUE (broadcast);
    EXPECT_LT (broadcast->atMs - chosenAt, 300u);
    EXPECT_EQ (transport->messageSide().getDeviceName(), "Farrow-0000B2");
}

TEST_F (LiveTransport, ABusyReplyRestartsPlaybackOnceAndAGrantBringsConnectedBack)
{
    // Send direction: nothing but the connection steps moves resyncRequest there.
    start ({ "--busy" }, true);
    ASSERT_TRUE (becomes (TransportState::Connecting, 2500));
    const auto before = restartRequests();

    transport->messageSide().setActive (true);
    ASSERT_TRUE (becomes (TransportState::DirectionBusy, 2500));
    EXPECT_EQ (restartRequests(), before + 2); // the change of active, then the step into DirectionBusy

    emulator->clearEvents();
    ASSERT_TRUE (emulator->waitFor ("claimreply", {}, 1500));
    sleepMs (20);
    EXPECT_EQ (state(), TransportState::DirectionBusy);
    EXPECT_EQ (restartRequests(), before + 2);

    emulator->command ("busy off");
    ASSERT_TRUE (becomes (TransportState::Connected, 2500));
    EXPECT_EQ (restartRequests(), before + 2);
}

class IgnoredReplies : public LiveTransport, public ::testing::WithParamInterface<std::vector<std::string>>
{
};

TEST_P (IgnoredReplies, LeaveTheTransportConnecting)
{
    start (GetParam(), true);
    transport->messageSide().setActive (true);

    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE (emulator->waitFor ("claimreply", {}, 2000));
    sleepMs (20);

    EXPECT_EQ (state(), TransportState::Connecting);
    EXPECT_EQ (transport->messageSide().getStatusText(), "Connecting | " + deviceShown);
}

INSTANTIATE_TEST_SUITE_P (
    Scenarios, IgnoredReplies,
    ::testing::Values (std::vector<std::string> { "--reply-port", "45679" },
                       std::vector<std::string> { "--reply-session-xor", "1" }),
    [] (const auto& param) { return param.index == 0 ? "FromTheAudioPort" : "ForAnotherSession"; });

TEST_F (LiveTransport, ASilentDeviceIsDropped3500MsAfterItsLastReplyAndFoundAgain)
{
    start ({}, true);
    activateAndConnect();
    const auto before = restartRequests();

    emulator->command ("silent on");
    ASSERT_TRUE (emulator->waitFor ("command", {}, 1000));
    const auto replies = emulator->events ("claimreply");
    ASSERT_FALSE (replies.empty());
    const auto lastReplyMs = replies.back().atMs;

    // The drop is the only thing that moves resyncRequest here, so it cannot be missed.
    ASSERT_TRUE (eventually ([&] { return restartRequests() != before; }, 5000));
    const auto droppedAfter = nowMs() - lastReplyMs;
    EXPECT_EQ (restartRequests(), before + 1);
    EXPECT_GE (droppedAfter, 3450u);
    EXPECT_LE (droppedAfter, 4000u);

    // It still announces itself, so the next discovery connects it again.
    EXPECT_TRUE (shows ("Connecting | " + deviceShown, 1500)) << transport->messageSide().getStatusText();
}

TEST_F (LiveTransport, ARestartedDeviceIsDroppedAndConnectedAgainUnderItsNewSession)
{
    start ({ "--session", "4660" }, true);
    activateAndConnect();
    const auto before = restartRequests();

    emulator->command ("restart");
    const auto restarted = emulator->waitFor ("command", {}, 1000);
    ASSERT_TRUE (restarted);
    const auto newSession = restarted->number ("session");
    ASSERT_NE (newSession, 4660u);

    ASSERT_TRUE (emulator->waitFor ("announce", [&] (const EmulatorEvent& e) { return e.number ("session") == newSession; }, 1500));
    ASSERT_TRUE (eventually ([&] { return restartRequests() == before + 1; }, 500));

    // The next Announce under the new session connects it again; the restarted device grants.
    emulator->clearEvents();
    ASSERT_TRUE (emulator->waitFor ("claimreply", {}, 1500));
    EXPECT_TRUE (shows ("Connected | " + deviceShown, 500)) << transport->messageSide().getStatusText();
    EXPECT_EQ (restartRequests(), before + 1);
}

TEST_F (LiveTransport, DatagramsThatAreNotForItAreDroppedAndTheThreadCarriesOn)
{
    start ({}, true);
    activateAndConnect();
    const auto claim = emulator->waitFor ("claim", {}, 1500);
    ASSERT_TRUE (claim);
    const auto mainPort = portOf (claim->text ("from"));
    const auto host = juce::String (testnet::hostAddress());

    juce::DatagramSocket intruder (false);
    ASSERT_TRUE (intruder.bindToPort (0, host));
    auto send = [&] (const std::vector<uint8_t>& bytes)
    { intruder.write (host, mainPort, bytes.data(), static_cast<int> (bytes.size())); };

    std::vector<uint8_t> packet (28);
    // A busy ClaimReply for our session, but from an address that is not the device.
    writePacketHeader (packet.data(), PacketType::ClaimReply, 0x8001, transport->sessionId, 0, 0, 0);
    send (packet);
    // An Announce from a port other than 45678.
    const std::string rogue = "Rogue-0000AA";
    packet.resize (28 + rogue.size());
    writePacketHeader (packet.data(), PacketType::Announce, 0, 99, 0, 0, static_cast<uint16_t> (rogue.size()));
    std::copy (rogue.begin(), rogue.end(), packet.begin() + 28);
    send (packet);
    // Too short, too long, a valid header with a wrong length, and a flood of noise.
    send (std::vector<uint8_t> (27, 0x53));
    send (std::vector<uint8_t> (2000, 0x53));
    packet.push_back (0);
    send (packet);
    juce::Random noise (7);
    for (int i = 0; i < 2000; ++i)
    {
        std::vector<uint8_t> junk (static_cast<size_t> (1 + noise.nextInt (1400)));
        for (auto& b : junk)
            b = static_cast<uint8_t> (noise.nextInt (256));
        send (junk);
    }
    emulator->command ("garbage 20");

    // A full claim round later the transport is where it was, and still answers.
    emulator->clearEvents();
    ASSERT_TRUE (emulator->waitFor ("claimreply", {}, 2000));
    sleepMs (20);
    EXPECT_EQ (state(), TransportState::Connected);
    EXPECT_EQ (TransportProbe::network (*transport).ioErrors.load(), 0u);
    const auto listed = transport->messageSide().getDiscoveredDevices();
    ASSERT_EQ (listed.size(), 1u);
    EXPECT_EQ (listed[0].name, "Farrow-00A1F3");
}
} // namespace
