// The audio thread of a real processor neither allocates nor locks: every processBlock and
// processBlockBypassed call runs watched by the audio thread counter while the processor is
// connected to the device emulator and streams, and while the host and the user do what they do
// to a running plug-in. Every case runs for both directions.

#include <gtest/gtest.h>

#include "AudioThreadCounter.h"
#include "DeviceEmulator.h"
#include "TestNetwork.h"
#include "WatchedAudioThread.h"
#include "processor/BridgeProcessor.h"
#include "Probes.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Keeps a pointer alive in the optimiser's eyes, so that an allocation made only to be counted
// is not elided.
void keep (const void* p)
{
    asm volatile ("" : : "g"(p) : "memory");
}

// The parameter is the direction: true for Farrow Send.
class AudioThread : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (! audioThreadCounter::available())
            GTEST_SKIP() << audioThreadCounter::unavailableReason();

        testnet::requireTestNetwork();
        expectTheCounterSeesThisBinary();
        if (HasFatalFailure())
            return;
        audioThreadCounter::reset();
    }

    void TearDown() override
    {
        host.reset();
        processor.reset();
        device.reset();
    }

    // The replacements must stand in front of this very executable's calls, the framework's
    // included; otherwise every scenario below would pass without having looked.
    static void expectTheCounterSeesThisBinary()
    {
        audioThreadCounter::reset();
        juce::CriticalSection section;
        {
            audioThreadCounter::CountingScope watch;
            std::vector<int> v;
            v.push_back (1);
            keep (v.data());
            const juce::ScopedLock sl (section);
        }
        const auto t = audioThreadCounter::tally();
        ASSERT_GE (t[audioThreadCounter::Kind::operatorNew], 1u) << t.describe();
        ASSERT_GE (t[audioThreadCounter::Kind::mutexLock], 1u) << t.describe();
    }

    // The device first, so that the plug-in's first broadcast finds it; then the plug-in,
    // prepared, with the audio thread running from the first block after preparation on.
    void startSession (double rate = 44100.0, int blockSize = 512)
    {
        device = std::make_unique<DeviceEmulator> (std::vector<std::string> {});
        processor = std::make_unique<BridgeProcessor> (GetParam());
        processor->prepareToPlay (rate, blockSize);
        host = std::make_unique<WatchedAudioThread> (*processor, rate, blockSize);
    }

    bool connected() const
    {
        return TransportProbe::network (processor->transport).state.load (std::memory_order_relaxed) == TransportState::Connected;
    }

    // What shows that audio moves: return audio being played into the track, or send blocks
    // leaving for the device.
    uint64_t streamProgress() const
    {
        if (GetParam())
            return TransportProbe::network (processor->transport).txPackets.load (std::memory_order_relaxed);
        else
            return host->varyingBlocks();
    }

    static bool waitFor (const std::function<bool()>& condition, double seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
        while (! condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return true;
    }

    // Until the transport is connected and 20 more blocks of audio (about a quarter of a second)
    // have moved since the call.
    bool waitUntilStreaming (double seconds = 10.0)
    {
        const auto from = streamProgress();
        return waitFor ([&] { return connected() && streamProgress() >= from + 20; }, seconds);
    }

    bool waitUntilNotConnected (double seconds = 5.0)
    {
        return waitFor ([&] { return ! connected(); }, seconds);
    }

    void waitForBlocks (uint64_t count)
    {
        const auto until = host->blocksRun() + count;
        ASSERT_TRUE (waitFor ([&] { return host->blocksRun() >= until; }, 10.0)) << describe();
    }

    void setEnabledFromTheMessageThread (bool on)
    {
        auto* enabled = processor->parameters.getParameter ("enabled");
        ASSERT_NE (enabled, nullptr);
        enabled->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }

    // Stops the audio thread and fails on anything its watched calls did.
    void expectTheAudioThreadNeitherAllocatedNorLocked()
    {
        host->stop();
        const auto& t = host->blockTally();
        EXPECT_EQ (t.total(), 0u) << "processBlock on the audio thread: " << t.describe() << ", first in block "
                                  << host->firstCountedBlock() << " of " << host->blocksRun() << describe();
        if (t.total() != 0)
            audioThreadCounter::printFirstOffenders();
    }

    std::string describe() const
    {
        std::ostringstream out;
        if (processor != nullptr)
        {
            const auto t = TransportProbe::network (processor->transport);
            out << "\n  status: " << processor->getStatusText() << "\n  state " << static_cast<int> (t.state.load())
                << ", TX " << t.txPackets.load() << ", RX " << t.rxPackets.load() << ", Lost " << t.lostPackets.load()
                << ", Drop " << t.droppedBlocks.load() << ", IO " << t.ioErrors.load();
        }
        if (host != nullptr)
            out << "\n  host: " << host->blocksRun() << " blocks, " << host->varyingBlocks() << " with return audio";
        if (device != nullptr)
        {
            std::map<std::string, int> kinds;
            for (const auto& e : device->events())
                ++kinds[e.kind];
            out << "\n  device events:";
            for (const auto& [kind, count] : kinds)
                out << " " << kind << "=" << count;
        }
        return out.str();
    }

    std::unique_ptr<DeviceEmulator> device;
    std::unique_ptr<BridgeProcessor> processor;
    std::unique_ptr<WatchedAudioThread> host;
};
} // namespace

// From the first block after prepareToPlay: searching, connecting, the first audio and a
// second of steady streaming.
TEST_P (AudioThread, FromPreparationThroughConnectionToSteadyStreaming)
{
    startSession();
    ASSERT_TRUE (waitUntilStreaming()) << describe();
    waitForBlocks (86); // about a second more

    expectTheAudioThreadNeitherAllocatedNorLocked();
}

// A host that changes its rate releases and prepares the processor again between two runs of
// its audio thread; the blocks right after the new preparation are watched too.
TEST_P (AudioThread, PreparedAgainAtAnotherRateWhileConnected)
{
    startSession (44100.0, 512);
    ASSERT_TRUE (waitUntilStreaming()) << describe();
    expectTheAudioThreadNeitherAllocatedNorLocked();

    processor->releaseResources();
    processor->prepareToPlay (48000.0, 480);
    host = std::make_unique<WatchedAudioThread> (*processor, 48000.0, 480);
    ASSERT_TRUE (waitUntilStreaming()) << describe();

    expectTheAudioThreadNeitherAllocatedNorLocked();
}

// The user switches the network side off and on from the window while blocks run.
TEST_P (AudioThread, EnabledSwitchedFromTheMessageThread)
{
    startSession();
    ASSERT_TRUE (waitUntilStreaming()) << describe();

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        setEnabledFromTheMessageThread (false);
        ASSERT_TRUE (waitUntilNotConnected()) << describe();
        waitForBlocks (10);

        setEnabledFromTheMessageThread (true);
        ASSERT_TRUE (waitUntilStreaming()) << describe();
    }

    expectTheAudioThreadNeitherAllocatedNorLocked();
}

// The host automates the switch: the parameter changes on the audio thread between blocks, as a
// VST 3 host's automation reaches the plug-in (setValueNotifyingHost in the wrapper's process
// call). What the processor does in its blocks afterwards must be as clean as ever. The change
// itself goes through the framework's notification, which takes two listener locks on that
// thread whatever the plug-in does (AudioProcessorParameter::sendValueChangedMessageToListeners
// and the value tree state's parameter adapter), and a third, a try-lock of the listener list,
// where the framework's assertions are on; those are allowed, anything beyond them (an
// allocation, another lock, what the processor's listener does) fails.
TEST_P (AudioThread, EnabledAutomatedOnTheAudioThread)
{
    startSession();
    ASSERT_TRUE (waitUntilStreaming()) << describe();

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        host->automateEnabled (false);
        ASSERT_TRUE (waitUntilNotConnected()) << describe();
        waitForBlocks (10);

        host->automateEnabled (true);
        ASSERT_TRUE (waitUntilStreaming()) << describe();
    }

    expectTheAudioThreadNeitherAllocatedNorLocked();

    const auto steps = host->automationSteps();
    EXPECT_EQ (steps, 4u);
    const auto& changes = host->automationTally();
    const uint64_t frameworkLocksPerChange = (JUCE_ASSERTIONS_ENABLED_OR_LOGGED) ? 3 : 2;
    const auto frameworkLocks = changes[audioThreadCounter::Kind::mutexLock];
    const auto beyondThem = changes.total() - frameworkLocks;
    EXPECT_EQ (beyondThem, 0u) << "parameter changes on the audio thread: " << changes.describe() << " in " << steps
                               << " changes";
    EXPECT_LE (frameworkLocks, frameworkLocksPerChange * steps)
        << "parameter changes on the audio thread: " << changes.describe() << " in " << steps
        << " changes, more than the framework's " << frameworkLocksPerChange << " a change";
    if (beyondThem != 0 || frameworkLocks > frameworkLocksPerChange * steps)
        audioThreadCounter::printFirstOffenders();
}

// The user picks a device that is not there, then automatic choice, then the device by name,
// while blocks run; the network thread drops and makes the connection each time.
TEST_P (AudioThread, DeviceChangedWhileBlocksRun)
{
    startSession();
    ASSERT_TRUE (waitUntilStreaming()) << describe();

    processor->transport.messageSide().setDevice ("Farrow-0000AA");
    ASSERT_TRUE (waitUntilNotConnected()) << describe();
    waitForBlocks (20);

    processor->transport.messageSide().setDevice ("");
    ASSERT_TRUE (waitUntilStreaming()) << describe();

    processor->transport.messageSide().setDevice ("Studio-00A1F3");
    ASSERT_TRUE (waitFor ([&] { return processor->transport.messageSide().getDeviceName() == "Farrow-00A1F3"; }, 1.0));
    ASSERT_TRUE (waitUntilStreaming()) << describe();

    expectTheAudioThreadNeitherAllocatedNorLocked();
}

// Bypass, long enough for the network side to stop, and in quick flicks of a few blocks.
TEST_P (AudioThread, BypassedBlocksAmongProcessedOnes)
{
    startSession();
    ASSERT_TRUE (waitUntilStreaming()) << describe();

    host->setBypassed (true);
    ASSERT_TRUE (waitUntilNotConnected()) << describe();
    waitForBlocks (10);
    host->setBypassed (false);
    ASSERT_TRUE (waitUntilStreaming()) << describe();

    for (int flick = 0; flick < 5; ++flick)
    {
        host->setBypassed (true);
        waitForBlocks (3);
        host->setBypassed (false);
        waitForBlocks (3);
    }
    ASSERT_TRUE (waitUntilStreaming()) << describe();

    expectTheAudioThreadNeitherAllocatedNorLocked();
}

// The host stops calling for 400 ms (longer than the gap limit), then goes on.
TEST_P (AudioThread, HostStallBetweenTwoBlocks)
{
    startSession();
    ASSERT_TRUE (waitUntilStreaming()) << describe();

    const auto before = host->blocksRun();
    host->stallBeforeNextBlock (400);
    ASSERT_TRUE (waitFor ([&] { return host->blocksRun() >= before + 3; }, 5.0)) << describe();
    ASSERT_TRUE (waitUntilStreaming()) << describe();

    expectTheAudioThreadNeitherAllocatedNorLocked();
}

INSTANTIATE_TEST_SUITE_P (Directions, AudioThread, ::testing::Values (false, true),
                          [] (const auto& info) { return info.param ? "Send" : "Return"; });
