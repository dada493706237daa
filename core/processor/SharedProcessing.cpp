// The processing steps that both builds run unchanged: preparation, release, bypass and the head
// of every processBlock. Where the builds differ, isSendBuild() decides.

#include "processor/BridgeProcessor.h"

#include "processor/BlockGap.h"

#include <algorithm>
#include <cmath>

void BridgeProcessor::resetSendPath() noexcept
{
    txFramePos = 0;
    inSampleCount = 0;
    nextOutTime = 0.0;
    prevIn = 0.0f;
    resamplerPrimed = false;
}

void BridgeProcessor::prepareToPlay (double newSampleRate, int /*maximumExpectedSamplesPerBlock*/)
{
    // Written so that 0, negative rates and NaN all fall back to 48 kHz; so do infinity and
    // rates no audio hardware runs at, which would overflow the integer conversions below.
    constexpr double highestHostRate = 10'000'000.0;
    const double rate = newSampleRate > 0.0 && newSampleRate <= highestHostRate ? newSampleRate : 48000.0;
    sampleRate = rate;
    hostRate.store (static_cast<int> (std::lround (rate)), std::memory_order_seq_cst);
    rateRatio = std::max (rate / 48000.0, 0.0001);

    auto& ring = transport.audioSide().playbackRing();
    ring.setBaseStep (juce::jlimit (0.125f, 8.0f, static_cast<float> (48000.0 / rate)));
    ring.flush();

    const bool rendersOffline = isNonRealtime();
    offline.store (rendersOffline, std::memory_order_seq_cst);

    // The sending build waits for its first block to decide; the receiving build may let the
    // network thread claim the device right away.
    const bool allow = ! isSendBuild()
                    && enabledParam->load (std::memory_order_relaxed) > 0.5f && ! rendersOffline;
    transport.audioSide().setActive (allow);

    // The network thread may have stored frames since the first flush.
    ring.flush();

    resetSendPath();
    wasActive = false;
    lastBlockMs = 0;

    gainSmoothed.reset (rate, 0.02);
    gainSmoothed.setCurrentAndTargetValue (decibelsToGain (gainParam->load (std::memory_order_relaxed)));
}

void BridgeProcessor::releaseResources()
{
    transport.audioSide().setActive (false);
    resetSendPath();
    wasActive = false;
}

BridgeProcessor::BlockHead BridgeProcessor::runSharedHead (juce::AudioBuffer<float>& buffer,
                                                           juce::MidiBuffer& midi) noexcept
{
    midi.clear();

    const bool rendersOffline = isNonRealtime();
    offline.store (rendersOffline, std::memory_order_seq_cst);

    // active is a plain flag that the network thread samples once per loop turn; it carries no
    // data with it, so relaxed stores suffice. The last writer wins.
    const bool active = enabledParam->load (std::memory_order_relaxed) > 0.5f && ! rendersOffline;
    transport.audioSide().setActive (active);

    const uint32_t now = juce::Time::getMillisecondCounter();
    const uint32_t limit = blockGap::limitMs (buffer.getNumSamples(), sampleRate);

    // A change of decision, or a pause of the host, restarts both audio paths from scratch.
    if (active != wasActive || blockGap::exceedsLimit (now, lastBlockMs, limit))
    {
        resetSendPath();
        transport.audioSide().playbackRing().flush();
        wasActive = active;
    }

    lastBlockMs = now;

    gainSmoothed.setTargetValue (decibelsToGain (gainParam->load (std::memory_order_relaxed)));

    return { active, now };
}

void BridgeProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    transport.audioSide().setActive (false);
    transport.audioSide().playbackRing().flush();
    resetSendPath();
    wasActive = false;
    midi.clear();

    // A bypassed return silences the track; a bypassed send lets the track's audio through.
    if (! isSendBuild())
        buffer.clear();
}

void BridgeProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (isSendBuild())
        processSendBlock (buffer, midi);
    else
        processReturnBlock (buffer, midi);
}

void BridgeProcessor::parameterChanged (const juce::String& /*parameterID*/, float newValue)
{
    if (isSendBuild())
        sendEnabledChanged (newValue);
    else
        returnEnabledChanged (newValue);
}
