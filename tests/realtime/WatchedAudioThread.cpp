#include "WatchedAudioThread.h"

#include <chrono>
#include <functional>

namespace
{
using Clock = std::chrono::steady_clock;

// What the watched call added to the tally: only the watched thread counts, so the difference
// of two readings on that thread is exactly its own.
void addDifference (audioThreadCounter::Tally& into, const audioThreadCounter::Tally& before,
                    const audioThreadCounter::Tally& after) noexcept
{
    for (size_t k = 0; k < into.counts.size(); ++k)
        into.counts[k] += after.counts[k] - before.counts[k];
}

bool isOneValue (const juce::AudioBuffer<float>& buffer) noexcept
{
    const auto first = buffer.getSample (0, 0);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* samples = buffer.getReadPointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (std::not_equal_to<float>() (samples[i], first))
                return false;
    }
    return true;
}
} // namespace

WatchedAudioThread::WatchedAudioThread (BridgeProcessor& p, double sampleRate, int size)
    : processor (p), rate (sampleRate), blockSize (size), enabledParameter (p.parameters.getParameter ("enabled"))
{
    thread = std::thread ([this] { run(); });
}

WatchedAudioThread::~WatchedAudioThread()
{
    stop();
}

// The requests are plain flags that carry no data with them: relaxed throughout. The thread's
// start and join order everything else.
void WatchedAudioThread::automateEnabled (bool on) noexcept
{
    automationRequest.store (on ? 1 : 0, std::memory_order_relaxed);
}

void WatchedAudioThread::setBypassed (bool b) noexcept
{
    bypassed.store (b, std::memory_order_relaxed);
}

void WatchedAudioThread::stallBeforeNextBlock (int milliseconds) noexcept
{
    stallRequestMs.store (milliseconds, std::memory_order_relaxed);
}

void WatchedAudioThread::stop()
{
    stopRequested.store (true, std::memory_order_relaxed);
    if (thread.joinable())
        thread.join();
}

uint64_t WatchedAudioThread::blocksRun() const noexcept
{
    return blocksDone.load (std::memory_order_relaxed); // a progress figure only
}

uint64_t WatchedAudioThread::varyingBlocks() const noexcept
{
    return varyingDone.load (std::memory_order_relaxed); // a progress figure only
}

uint64_t WatchedAudioThread::automationSteps() const noexcept
{
    return automationDone.load (std::memory_order_relaxed); // a progress figure only
}

void WatchedAudioThread::applyAutomation (int request)
{
    if (enabledParameter == nullptr)
        return;

    const auto before = audioThreadCounter::tally();
    {
        audioThreadCounter::CountingScope watch;
        enabledParameter->setValueNotifyingHost (request == 1 ? 1.0f : 0.0f);
    }
    addDifference (automation, before, audioThreadCounter::tally());
    automationDone.fetch_add (1, std::memory_order_relaxed);
}

void WatchedAudioThread::run()
{
    // Everything the host itself needs is allocated here, before the first watched call.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (256);
    const auto noteOn = juce::MidiMessage::noteOn (1, 60, 1.0f);

    const auto blockDuration = std::chrono::duration<double> (blockSize / rate);
    auto start = Clock::now();
    uint64_t sinceStart = 0;

    while (! stopRequested.load (std::memory_order_relaxed))
    {
        if (const auto stallMs = stallRequestMs.exchange (0, std::memory_order_relaxed); stallMs > 0)
        {
            // A host that stalled goes on from where it is, without a burst to catch up.
            std::this_thread::sleep_for (std::chrono::milliseconds (stallMs));
            start = Clock::now();
            sinceStart = 0;
        }
        else
        {
            // From the start and the block count, so that no rounding error piles up.
            std::this_thread::sleep_until (
                start + std::chrono::duration_cast<Clock::duration> (blockDuration * static_cast<double> (sinceStart)));
        }

        if (const auto request = automationRequest.exchange (noRequest, std::memory_order_relaxed);
            request != noRequest)
            applyAutomation (request);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.25f, blockSize);
        midi.clear();
        midi.addEvent (noteOn, 0);

        const bool bypass = bypassed.load (std::memory_order_relaxed);
        const auto before = audioThreadCounter::tally();
        {
            audioThreadCounter::CountingScope watch;
            if (bypass)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);
        }
        const auto after = audioThreadCounter::tally();
        addDifference (blocks, before, after);

        const auto done = blocksDone.load (std::memory_order_relaxed);
        if (firstCounted < 0 && after.total() != before.total())
            firstCounted = static_cast<int64_t> (done);
        if (! isOneValue (buffer))
            varyingDone.fetch_add (1, std::memory_order_relaxed);
        blocksDone.store (done + 1, std::memory_order_relaxed);
        ++sinceStart;
    }
}
