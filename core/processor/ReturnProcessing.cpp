// Farrow Return's audio path: the device's stream, read from the playback ring at the host's
// rate, replaces the track's audio while the network side is allowed and connected.

#include "processor/BridgeProcessor.h"

#include "returnpath/TrackWriter.h"

void BridgeProcessor::processReturnBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const auto head = runSharedHead (buffer, midi);

    const int numChannels = buffer.getNumChannels();
    if (numChannels == 0)
        return;

    // Runs in every block, also while silent, so that restart requests are honoured and the
    // step keeps following the fill.
    transport.audioSide().updateDriftControl();

    // state carries no data with it: the ring's own indices order the samples.
    if (head.active && transport.audioSide().isConnected())
    {
        trackWriter::render (transport.audioSide().playbackRing(), gainSmoothed, buffer.getArrayOfWritePointers(),
                             numChannels, buffer.getNumSamples());
        return;
    }

    // Discard what is buffered, so that the next start plays only audio that arrives after it.
    transport.audioSide().playbackRing().flush();
    buffer.clear();
    // Keeps a gain ramp in step with the host while nothing is heard.
    gainSmoothed.skip (buffer.getNumSamples());
}

void BridgeProcessor::returnEnabledChanged (float newValue) noexcept
{
    // Lets the network side stop (or start claiming) without waiting for the next block, which
    // decides again in any case. Written so that a NaN counts as off.
    const bool allow = newValue >= 0.5f && ! offline.load (std::memory_order_seq_cst);
    transport.audioSide().setActive (allow);
}

