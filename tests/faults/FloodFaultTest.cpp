// Floods at the plug-in's receiving sockets: random datagrams from the device, and Announces
// for hundreds of names. The connection holds, the stream plays on and is counted exactly, and
// the device list never grows beyond 32 entries.
#include "AnnounceFlooder.h"
#include "FaultRun.h"
#include "KernelDrops.h"
#include "TestNetwork.h"

#include <map>

namespace
{
int portOf (const std::string& endpoint)
{
    return std::stoi (endpoint.substr (endpoint.rfind (':') + 1));
}

juce::StringArray namesOf (const std::vector<DiscoveredDevice>& devices)
{
    juce::StringArray names;
    for (const auto& d : devices)
        names.add (d.name);
    return names;
}

using Flood = FaultRun;

constexpr int floodedNames = 300;
} // namespace

// Random datagrams at each of the plug-in's sockets, from both of the device's ports: random
// bytes, a valid magic and nothing more, and whole valid headers of every type for sessions that
// are nobody's. The device sends 5,000 a second to each socket; a busy machine sends fewer, so
// the flood runs until 15,000 have gone to the main socket and as many to the interface sockets.
//
// What holds whatever the machine's speed: nothing in the flood is taken for a device, a reply
// or audio, the counters match what the device sent, the audio stays sound, and the stream is
// heard again once the flood ends. A machine too busy to read the flood as fast as it comes
// makes the kernel throw datagrams away, the stream's and the replies' among them, and a stream
// that lost its packets rightly runs dry; only where nothing was thrown away, and neither the
// host nor the device stalled, is the stream also judged untouched while the flood lasts.
TEST_F (Flood, RandomDatagramsAtBothSocketsLeaveTheStreamUntouched)
{
    constexpr uint64_t floodedEach = 15000;

    startRun ({});
    ASSERT_TRUE (playUntilHeard (5.0)) << describe();
    playFor (1.2); // every socket has sent a Discover copy by now
    const auto ports = plugInPorts();
    ASSERT_NE (ports.main, 0);
    ASSERT_FALSE (ports.interfaces.empty());
    noteKernelDropsBefore();

    std::map<int, uint64_t> datagramsTo;
    uint64_t refused = 0;
    const auto countFlood = [&] {
        datagramsTo.clear();
        refused = 0;
        for (const auto& e : device->events ("flood"))
        {
            datagramsTo[portOf (e.text ("to"))] += e.number ("count");
            refused += e.number ("failed");
        }
    };
    const auto toInterfaces = [&] (int mainPort) {
        uint64_t sum = 0;
        for (const auto& [port, count] : datagramsTo)
            sum += port == mainPort ? 0 : count;
        return sum;
    };

    ASSERT_TRUE (commandDevice ("flood", "5000"));
    const auto floodFrom = blocks().size();
    size_t looked = 0;
    const bool flooded = playUntil (
        [&] {
            if (++looked % 10 != 0)
                return false;
            countFlood();
            return datagramsTo[ports.main] >= floodedEach && toInterfaces (ports.main) >= floodedEach;
        },
        120.0);
    const auto floodTo = blocks().size();
    ASSERT_TRUE (commandDevice ("flood", "0"));
    EXPECT_TRUE (flooded) << "the device sent " << datagramsTo[ports.main] << " to the main socket and "
                          << toInterfaces (ports.main) << " to the others" << describe();

    // The stream is heard again after the flood (at once, unless it ran dry).
    EXPECT_TRUE (playUntilHeard (10.0)) << describe();
    playFor (0.5);

    // The flood reached the main socket and the interface sockets of the moment.
    countFlood();
    const auto portsAfter = plugInPorts();
    std::string interfaceDrops;
    for (const auto& [port, count] : datagramsTo)
    {
        if (port == portsAfter.main)
            continue;
        EXPECT_EQ (portsAfter.interfaces.count (port), 1u) << "flooded port " << port << " is no socket of the plug-in";
        interfaceDrops += (interfaceDrops.empty() ? "" : ",") + std::to_string (kernelDrops::ofUdpSocket (port));
    }
    const auto mainSocketDrops = kernelDrops::ofUdpSocket (portsAfter.main);

    const auto listed = processor->transport.messageSide().getDiscoveredDevices();
    const auto counted = finishRun();
    const auto networkLosses = kernelDropsSince();

    const auto account = accountFor (device->events());
    const auto all = factsOf (0, blocks().size());
    const auto duringFlood = factsOf (floodFrom, floodTo);

    printFigures ("RandomDatagramsAtBothSocketsLeaveTheStreamUntouched",
                  { { "datagrams_to_main", std::to_string (datagramsTo[portsAfter.main]) },
                    { "datagrams_to_interfaces", std::to_string (toInterfaces (portsAfter.main)) },
                    { "interface_ports_flooded", std::to_string (datagramsTo.size() - 1) },
                    { "flood_seconds", decimal (static_cast<double> (floodTo - floodFrom) * host->blockSeconds()) },
                    { "refused_by_device_socket", std::to_string (refused) },
                    { "main_socket_drops", std::to_string (mainSocketDrops) },
                    { "interface_socket_drops", interfaceDrops },
                    { "kernel_drops_on_audio_path", std::to_string (networkLosses) },
                    { "device_sent", std::to_string (account.sent) } },
                  runFigures (counted, all, duringFlood, account));

    EXPECT_EQ (all.notFinite, 0u);
    EXPECT_EQ (all.outOfRange, 0u);

    // Nothing in the flood was taken for a device, a reply or audio.
    ASSERT_EQ (listed.size(), 1u);
    EXPECT_EQ (listed[0].name, "Farrow-00A1F3");
    expectStreamCounted (account, networkLosses);
    EXPECT_EQ (counted.io, 0u) << describe();

    if (networkLosses == 0 && all.hostPauses == 0 && account.sendStalls == 0)
    {
        EXPECT_EQ (duringFlood.notConnected, 0u) << describe();
        EXPECT_EQ (duringFlood.connectedButNotPlaying, 0u) << describe();
        EXPECT_EQ (counted.drop, 0u) << describe();
        EXPECT_EQ (counted.under, 0u) << describe();
        EXPECT_EQ (counted.trim, 0u) << describe();
    }
}

namespace
{
// Announces for 300 names from another host, four rounds a second, at the sockets the plug-in
// has used lately.
std::unique_ptr<AnnounceFlooder> floodAnnounces (std::function<PlugInPorts()> ports)
{
    return std::make_unique<AnnounceFlooder> (testnet::hostAddress(), floodedNames, [ports] {
        const auto p = ports();
        std::vector<int> targets (p.interfaces.begin(), p.interfaces.end());
        if (p.main != 0)
            targets.push_back (p.main);
        return targets;
    });
}
} // namespace

// The plug-in found its device first and streams; then another host announces 300 names. The
// list fills up to 32 with the device first, and the connection and the stream carry on.
TEST_F (Flood, AnnouncesOfHundredsOfNamesLeaveTheFirstDeviceStreaming)
{
    startRun ({});
    ASSERT_TRUE (playUntilHeard (5.0)) << describe();
    playFor (0.5);
    noteKernelDropsBefore();

    auto flooder = floodAnnounces ([this] { return plugInPorts (1500); });
    const auto floodFrom = blocks().size();
    ASSERT_TRUE (playUntilMs ([&] { return processor->transport.messageSide().getDiscoveredDevices().size() == 32; }, 20.0))
        << describe();
    // Two seconds, and at least eight rounds of the names: a busy machine sends them slower.
    playFor (2.0);
    playUntil ([&] { return flooder->sent() >= static_cast<uint64_t> (floodedNames) * 8; }, 60.0);
    const auto floodTo = blocks().size();
    const auto listed = processor->transport.messageSide().getDiscoveredDevices();
    const auto announced = flooder->sent();
    flooder.reset();

    const auto counted = finishRun();
    const auto networkLosses = kernelDropsSince();
    const auto account = accountFor (device->events());
    const auto all = factsOf (0, blocks().size());
    const auto flooded = factsOf (floodFrom, floodTo);

    printFigures ("AnnouncesOfHundredsOfNamesLeaveTheFirstDeviceStreaming",
                  { { "announces_flooded", std::to_string (announced) },
                    { "listed", std::to_string (listed.size()) },
                    { "kernel_drops_on_audio_path", std::to_string (networkLosses) },
                    { "device_sent", std::to_string (account.sent) } },
                  runFigures (counted, all, flooded, account));

    EXPECT_GE (announced, static_cast<uint64_t> (floodedNames) * 8);
    ASSERT_EQ (listed.size(), 32u);
    EXPECT_EQ (listed[0].name, "Farrow-00A1F3");
    EXPECT_EQ (listed[0].address, juce::String (testnet::deviceAddress()));
    for (size_t i = 1; i < listed.size(); ++i)
        EXPECT_TRUE (listed[i].name.startsWith ("Farrow-1")) << listed[i].name;

    EXPECT_EQ (flooded.notConnected, 0u) << describe();
    EXPECT_EQ (flooded.connectedButNotPlaying, 0u) << describe();
    EXPECT_EQ (all.notFinite, 0u);
    EXPECT_EQ (all.outOfRange, 0u);

    expectStreamCounted (account, networkLosses);
    EXPECT_EQ (counted.drop, 0u) << describe();
    expectUnderruns (counted.under, 0u, account, all);
    EXPECT_EQ (counted.trim, 0u) << describe();
    EXPECT_EQ (counted.io, 0u) << describe();
}

// The device the user chose answers only after 300 other names have filled the list: it has no
// room there, yet it is the one that connects, and it streams; none of the others is taken.
TEST_F (Flood, TheChosenDeviceConnectsThoughTheFloodFilledTheList)
{
    startRun ({ "--no-announce" }, "Studio-00A1F3");
    auto flooder = floodAnnounces ([this] { return plugInPorts (1500); });

    ASSERT_TRUE (playUntilMs ([&] { return processor->transport.messageSide().getDiscoveredDevices().size() == 32; }, 20.0))
        << describe();
    const auto waitingFrom = blocks().size();
    playFor (1.0);
    const auto waitingTo = blocks().size();

    const auto answering = commandDevice ("announce", "on");
    ASSERT_TRUE (answering);
    const auto connectedAt = playUntilState (TransportState::Connected, 3.0);
    ASSERT_TRUE (connectedAt) << describe();
    ASSERT_TRUE (playUntilHeard (3.0)) << describe();
    noteKernelDropsBefore();
    const auto heardFrom = blocks().size();
    playFor (2.0);
    const auto heardTo = blocks().size();
    const auto listed = processor->transport.messageSide().getDiscoveredDevices();
    const auto announced = flooder->sent();
    flooder.reset();

    const auto counted = finishRun();
    const auto networkLosses = kernelDropsSince();
    const auto account = accountFor (device->events());
    const auto all = factsOf (0, blocks().size());
    const auto heard = factsOf (heardFrom, heardTo);

    printFigures ("TheChosenDeviceConnectsThoughTheFloodFilledTheList",
                  { { "announces_flooded", std::to_string (announced) },
                    { "listed", std::to_string (listed.size()) },
                    { "connected_after_answering_ms", std::to_string (static_cast<int32_t> (*connectedAt - answering->atMs)) },
                    { "kernel_drops_on_audio_path", std::to_string (networkLosses) },
                    { "device_sent", std::to_string (account.sent) } },
                  runFigures (counted, all, heard, account));

    // Only the flooded names were listed, and none of them was taken while the chosen one was
    // away.
    for (size_t i = waitingFrom; i < waitingTo; ++i)
        ASSERT_EQ (blocks()[i].after, TransportState::Searching) << "block " << i - waitingFrom;
    ASSERT_EQ (listed.size(), 32u);
    EXPECT_FALSE (namesOf (listed).contains ("Farrow-00A1F3")) << namesOf (listed).joinIntoString (" ");
    EXPECT_LE (static_cast<int32_t> (*connectedAt - answering->atMs), 2000);

    EXPECT_EQ (heard.notConnected, 0u) << describe();
    EXPECT_EQ (heard.connectedButNotPlaying, 0u) << describe();
    EXPECT_EQ (all.notFinite, 0u);
    EXPECT_EQ (all.outOfRange, 0u);
    EXPECT_EQ (all.soundingDisconnected, 0u);

    expectStreamCounted (account, networkLosses);
    EXPECT_EQ (counted.drop, 0u) << describe();
    expectUnderruns (counted.under, 0u, account, all);
    EXPECT_EQ (counted.trim, 0u) << describe();
    EXPECT_EQ (counted.io, 0u) << describe();
}
