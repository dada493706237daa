// Farrow Send's audio path: the track's audio, mixed to mono, scaled by the network gain and
// resampled to 48 kHz, goes to the device in 16-bit blocks while the track itself passes through.

#include "processor/BridgeProcessor.h"

#include "sendpath/SendPath.h"

void BridgeProcessor::processSendBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    // Held for the whole call, not only for the shared head.
    juce::ScopedNoDenormals noDenormals;

    const auto head = runSharedHead (buffer, midi);

    // Without channels the resampler, the block being collected and the smoother stay as they are.
    if (buffer.getNumChannels() == 0)
        return;

    const int n = juce::jmin (buffer.getNumChannels(), getTotalNumInputChannels());

    // The state is only looked at when the block could send. Nothing it guards is handed over
    // through it, so a relaxed load is enough.
    const bool sending = head.active
                      && transport.audioSide().isConnected()
                      && n > 0;

    if (sending)
    {
        const auto captureTimeMs = head.nowMs;
        sendPath::run (*this, buffer.getArrayOfReadPointers(), n, buffer.getNumSamples(), gainSmoothed,
                       [this, captureTimeMs] (float y) { writeTxSample (y, captureTimeMs); });
        return;
    }

    // Idle: a partly filled block is thrown away and the next send starts a fresh stream. The
    // smoother keeps time with the host so a ramp that would have ended by now has ended.
    resetSendPath();
    gainSmoothed.skip (buffer.getNumSamples());
}

void BridgeProcessor::sendEnabledChanged (float newValue) noexcept
{
    // Only ever switches the network side off (NaN leaves it alone); switching on waits for the
    // next block's decision.
    if (newValue < 0.5f)
        transport.audioSide().setActive (false);
}

