#include "engine/Transport.h"

#include "engine/StatusText.h"

namespace
{
constexpr int maxDeviceNameLength = 64;
constexpr const char* hexDigits = "0123456789ABCDEF";
} // namespace

Transport::Transport (bool sendDirection)
    : juce::Thread (sendDirection ? "Farrow Send network" : "Farrow Return network", 0),
      isSend (sendDirection),
      sessionId (sessionIdFromDraw (juce::Random::getSystemRandom().nextInt()))
{
    // Every member holds its initial value now (in-class initialisers, TxQueue's constructor);
    // only then may the thread run. A thread that cannot start leaves the object searching with
    // no interfaces, which is all there is to report.
    startThread();
}

Transport::~Transport()
{
    // stopThread also wakes the thread from a pause, then waits for run to return; the thread
    // tests the exit request every turn and waits at most 2 ms per turn, so this is short.
    signalThreadShouldExit();
    stopThread (-1);
}

uint32_t Transport::sessionIdFromDraw (int draw) noexcept
{
    const auto value = static_cast<uint32_t> (draw);
    return value == 0 ? 1u : value;
}

juce::String Transport::normaliseDeviceName (const juce::String& name)
{
    const auto dash = name.lastIndexOfChar ('-');

    if (dash < 0)
        return {};

    const auto digits = name.substring (dash + 1).toUpperCase();
    const auto length = digits.length();

    // Twelve digits are a full hardware address; only the last six name the device.
    if ((length == 6 || length == 12) && digits.containsOnly (hexDigits))
        return "Farrow-" + digits.getLastCharacters (6);

    return {};
}

juce::String Transport::deviceChoiceFor (const juce::String& name)
{
    // The cut comes before normalisation, so digits beyond the 64th character are lost.
    return normaliseDeviceName (name.trim().substring (0, maxDeviceNameLength));
}

void Transport::setDevice (const juce::String& name)
{
    const juce::ScopedLock sl (lock);
    const auto choice = deviceChoiceFor (name);

    // An unchanged choice must not disturb the connection, so the generation moves only on a
    // real change. Release: the network thread that sees the new generation also sees the name.
    if (choice != selectedDevice)
    {
        selectedDevice = choice;
        selectionGeneration.fetch_add (1, std::memory_order_release);
    }
}

juce::String Transport::getDeviceName() const
{
    const juce::ScopedLock sl (lock);
    return selectedDevice;
}

std::vector<DiscoveredDevice> Transport::getDiscoveredDevices() const
{
    const juce::ScopedLock sl (lock);
    return devices;
}

juce::String Transport::getStatusText() const
{
    // Plain reads of values that only the network thread writes; the text may pair a new state
    // with the description from just before it, which nothing relies on.
    const auto currentState = state.load (std::memory_order_relaxed);
    const auto interfaces = interfaceCount.load (std::memory_order_relaxed);

    juce::String description;
    {
        const juce::ScopedLock sl (lock);
        description = connectionDescription;
    }

    return statusText (currentState, interfaces, description);
}

void Transport::pushTxFrame (const int16_t* pcm, uint32_t captureTimeMs) noexcept
{
    // A full queue keeps the blocks it already holds and loses the newest one: the audio
    // thread never waits for room.
    if (! sendQueue.push (pcm, captureTimeMs))
        droppedBlocks.fetch_add (1, std::memory_order_relaxed); // the network thread counts here too
}

void Transport::updateDriftControl() noexcept
{
    playbackRing.followRestartRequest (resyncRequest, resyncSeen);
    playbackRing.trimAndSteer();
}

TransportAudioSide Transport::audioSide() noexcept { return TransportAudioSide (*this); }

TransportMessageSide Transport::messageSide() const noexcept
{
    return TransportMessageSide (const_cast<Transport&> (*this));
}
