#pragma once

#include <gtest/gtest.h>

#include "TestNetwork.h"
#include "processor/BridgeProcessor.h"
#include "Probes.h"

#include <functional>
#include <memory>

// A real processor of either direction (Farrow Return unless told otherwise). Its transport starts broadcasting at construction,
// so the fixture refuses to build it outside the private test network. Without a device there,
// the transport never leaves its search, and every block takes the idle or silence path.
class ProcessorTest : public ::testing::Test
{
protected:
    explicit ProcessorTest (bool isSend = false)
    {
        testnet::requireTestNetwork();
        processor = std::make_unique<BridgeProcessor> (isSend);
    }

    void setParameter (const char* id, float rawValue)
    {
        auto* parameter = processor->parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (rawValue));
    }

    float rawValue (const char* id) const
    {
        return processor->parameters.getRawParameterValue (id)->load();
    }

    bool active() const { return TransportProbe::network (processor->transport).active.load(); }

    // Pretends the network thread stored decoded audio: only the fill matters to the checks.
    void pretendAudioArrived (uint32_t samples = PlaybackRing::packetSamples)
    {
        TransportProbe::network (processor->transport).playbackRing.ringWrite.fetch_add (samples);
    }

    uint32_t ringFill() const
    {
        const auto& ring = TransportProbe::network (processor->transport).playbackRing;
        return ring.ringWrite.load() - ring.ringRead.load();
    }

    // Runs one block whose every sample holds `value`, with one MIDI event, and returns it.
    juce::AudioBuffer<float> runBlock (int numChannels, int numSamples, float value = 0.3f)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, numSamples);

        lastMidi.clear();
        lastMidi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
        processor->processBlock (buffer, lastMidi);
        return buffer;
    }

    juce::AudioBuffer<float> runBypassedBlock (int numChannels, int numSamples, float value = 0.3f)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, numSamples);

        lastMidi.clear();
        lastMidi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
        processor->processBlockBypassed (buffer, lastMidi);
        return buffer;
    }

    static bool allSamplesEqual (const juce::AudioBuffer<float>& buffer, float value)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (std::not_equal_to<float>() (buffer.getSample (c, i), value))
                    return false;
        return true;
    }

    std::unique_ptr<BridgeProcessor> processor;
    juce::MidiBuffer lastMidi;
};
