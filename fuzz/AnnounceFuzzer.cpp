// Device announcements as the network thread takes them: each name goes into a datagram, through
// parsePacket and into handleAnnounce (UTF-8 check, the framework's string, normalisation, the
// device list, the connection), between device choices made as the user or a saved project makes
// them. The transport's own thread is stopped before the first input, so this thread plays it.

#include "formats/AnnounceInput.h"
#include "support/NetworkCutOff.h"
#include "support/EntryPoints.h"
#include "support/Require.h"

#include "input/Utf8.h"
#include "engine/ConnectionCycle.h"
#include "engine/ConnectionStateMachine.h"
#include "engine/DeviceList.h"
#include "engine/Transport.h"
#include "Probes.h"
#include "wire/WireFormat.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
std::unique_ptr<Transport> transport;
std::unique_ptr<TransportNetworkSide> network; // this thread plays the network thread

// What one step may change, taken before it.
struct Snapshot
{
    std::vector<DiscoveredDevice> devices;
    juce::String deviceAddress;
    uint32_t deviceSession = 0;
    TransportState state = TransportState::Searching;
    juce::String description;

    // Relaxed: with the transport's thread stopped, this thread is the state's only writer.
    static Snapshot of (const TransportNetworkSide& t, const ConnectionCycle& cycle)
    {
        const juce::ScopedLock sl (t.lock);
        return { t.devices, cycle.deviceAddress, cycle.deviceSession,
                 t.state.load (std::memory_order_relaxed), t.connectionDescription };
    }

    bool operator== (const Snapshot& other) const
    {
        if (devices.size() != other.devices.size())
            return false;
        for (size_t i = 0; i < devices.size(); ++i)
            if (devices[i].name != other.devices[i].name || devices[i].address != other.devices[i].address
                || devices[i].lastSeenMs != other.devices[i].lastSeenMs)
                return false;
        return deviceAddress == other.deviceAddress && deviceSession == other.deviceSession
            && state == other.state && description == other.description;
    }
};

bool isSender (const juce::String& address)
{
    for (const auto* sender : announceInput::senders)
        if (address == sender)
            return true;
    return false;
}

// "Farrow-" and six upper-case hex digits, which normalisation leaves as it is.
bool isDeviceName (const juce::String& name)
{
    return name.length() == 13 && name.startsWith ("Farrow-")
        && name.substring (7).containsOnly ("0123456789ABCDEF")
        && Transport::normaliseDeviceName (name) == name
        && Transport::deviceChoiceFor (name) == name;
}

void checkList (const std::vector<DiscoveredDevice>& devices)
{
    FUZZ_REQUIRE (devices.size() <= deviceList::maxEntries);

    for (size_t i = 0; i < devices.size(); ++i)
    {
        FUZZ_REQUIRE (isDeviceName (devices[i].name));
        FUZZ_REQUIRE (isSender (devices[i].address));
        for (size_t k = i + 1; k < devices.size(); ++k)
            FUZZ_REQUIRE (devices[i].name != devices[k].name);
    }
}

// The connection the cycle holds agrees with the state and the description the editor shows,
// and only the chosen device (when there is a choice) is ever connected.
void checkConnection (const Snapshot& now, const ConnectionCycle& cycle)
{
    if (now.deviceAddress.isEmpty())
    {
        FUZZ_REQUIRE (now.state == TransportState::Searching);
        FUZZ_REQUIRE (now.description.isEmpty());
        return;
    }

    FUZZ_REQUIRE (now.state == TransportState::Connecting);
    FUZZ_REQUIRE (isSender (now.deviceAddress));
    FUZZ_REQUIRE (now.deviceSession != 0);
    FUZZ_REQUIRE (now.description.endsWith (" @ " + now.deviceAddress));

    const auto name = now.description.dropLastCharacters (now.deviceAddress.length() + 3);
    FUZZ_REQUIRE (isDeviceName (name));
    FUZZ_REQUIRE (cycle.selectedName.isEmpty() || cycle.selectedName == name);
}

void choose (TransportNetworkSide& t, ConnectionCycle& cycle, const std::vector<uint8_t>& text)
{
    // The choice reaches setDevice as the framework's string, which only well-formed text makes.
    if (! untrusted::isValidUtf8 (text.data(), text.size()))
        return;

    const auto given = juce::String::fromUTF8 (reinterpret_cast<const char*> (text.data()),
                                               static_cast<int> (text.size()));
    transport->messageSide().setDevice (given);
    followSelectionChange (t, cycle);

    const auto choice = transport->messageSide().getDeviceName();
    FUZZ_REQUIRE (choice == Transport::deviceChoiceFor (given));
    FUZZ_REQUIRE (choice.isEmpty() || isDeviceName (choice));
    FUZZ_REQUIRE (cycle.selectedName == choice);
}

void announce (TransportNetworkSide& t, ConnectionCycle& cycle, const announceInput::Step& step)
{
    const auto& name = step.text;
    const auto sender = juce::String (announceInput::senders[step.sender]);

    // The datagram in a block of its own size: reading past the name is a sanitizer report.
    const auto size = static_cast<size_t> (wire::headerSize) + name.size();
    const auto block = std::make_unique<uint8_t[]> (size);
    writePacketHeader (block.get(), PacketType::Announce, 0, announceInput::sessions[step.session], 0, 0,
                       static_cast<uint16_t> (name.size()));
    if (! name.empty())
        std::memcpy (block.get() + wire::headerSize, name.data(), name.size());

    PacketHeader header;
    if (! parsePacket (block.get(), static_cast<int> (size), header))
        return;

    const auto before = Snapshot::of (t, cycle);
    handleAnnounce (t, cycle, header, block.get() + wire::headerSize, sender);
    const auto after = Snapshot::of (t, cycle);

    checkList (after.devices);
    checkConnection (after, cycle);

    const auto listed = untrusted::isValidUtf8 (name.data(), name.size())
                          ? Transport::normaliseDeviceName (juce::String::fromUTF8 (
                                reinterpret_cast<const char*> (name.data()), static_cast<int> (name.size())))
                          : juce::String();

    if (listed.isEmpty())
    {
        FUZZ_REQUIRE (after == before); // a name that names no device changes nothing
        return;
    }

    // The name is listed with this sender, unless the list was full of other names.
    bool found = false;
    for (const auto& d : after.devices)
        if (d.name == listed)
            found = d.address == sender && d.lastSeenMs == cycle.nowMs;
    FUZZ_REQUIRE (found || (before.devices.size() == deviceList::maxEntries && after.devices.size() == deviceList::maxEntries));
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::requireNetworkCutOff ("fuzz_announce");

    // Handling an Announce is the network thread's work: stop that thread and do it here.
    transport = std::make_unique<Transport> (false);
    transport->signalThreadShouldExit();
    transport->stopThread (-1);
    network = std::make_unique<TransportNetworkSide> (TransportProbe::network (*transport));
    // Gone before the framework statics that came into being after the static above.
    std::atexit ([] { network.reset(); transport.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& t = *network;

    // Every input starts from an automatic choice, an empty list and no device.
    transport->messageSide().setDevice ({});
    {
        const juce::ScopedLock sl (t.lock);
        t.devices.clear();
    }
    ConnectionCycle cycle;
    cycle.nowMs = 1000;
    cycle.activeSnapshot = true;
    followSelectionChange (t, cycle);
    resetConnection (t, cycle);

    for (const auto& step : announceInput::decode (data, size))
    {
        cycle.nowMs += announceInput::advancesMs[step.advance];
        {
            // The discovery turn forgets devices that have gone quiet.
            const juce::ScopedLock sl (t.lock);
            deviceList::prune (t.devices, cycle.nowMs);
        }

        if (step.isChoice)
            choose (t, cycle, step.text);
        else
            announce (t, cycle, step);
    }

    return 0;
}
