#include <gtest/gtest.h>

#include "TestNetwork.h"
#include "processor/BridgeProcessor.h"
#include "Probes.h"

#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

// A real Farrow Send processor. Its transport broadcasts from construction on, so this runs only
// inside the private test network, where no device answers and the transport keeps searching.
namespace
{
class SendProcessorTest : public ::testing::Test
{
protected:
    SendProcessorTest()
    {
        testnet::requireTestNetwork();
        processor = std::make_unique<BridgeProcessor> (true);
    }

    void prepare (double rate, int blockSize = 512) { processor->prepareToPlay (rate, blockSize); }

    void setParameter (const char* id, float rawValue)
    {
        auto* parameter = processor->parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (rawValue));
    }

    // A stereo block with a different value in every sample, a NaN, an infinity, a negative
    // zero and a denormal among them, so that any write to it shows.
    static juce::AudioBuffer<float> trackAudio (int numChannels, int numSamples)
    {
        juce::AudioBuffer<float> b (numChannels, numSamples);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                b.setSample (c, i, 0.001f * static_cast<float> (i + 1) * (c == 0 ? 1.0f : -0.5f));

        b.setSample (0, 1, std::numeric_limits<float>::quiet_NaN());
        b.setSample (0, 2, std::numeric_limits<float>::infinity());
        b.setSample (numChannels - 1, 3, -0.0f);
        b.setSample (numChannels - 1, 4, std::numeric_limits<float>::denorm_min());
        return b;
    }

    static bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;

        for (int c = 0; c < a.getNumChannels(); ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;

        return true;
    }

    // Runs one block with a MIDI event in it and checks that the track's audio came out as it
    // went in and the MIDI was cleared.
    void runAndExpectUntouched (juce::AudioBuffer<float> buffer, bool bypassed = false)
    {
        const juce::AudioBuffer<float> original (buffer);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);

        if (bypassed)
            processor->processBlockBypassed (buffer, midi);
        else
            processor->processBlock (buffer, midi);

        EXPECT_TRUE (sameBits (buffer, original));
        EXPECT_TRUE (midi.isEmpty());
    }

    void runBlock (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    bool active() const { return TransportProbe::network (processor->transport).active.load(); }

    void expectSendPathReset() const
    {
        EXPECT_EQ (processor->txFramePos, 0u);
        EXPECT_EQ (processor->inSampleCount, 0u);
        EXPECT_EQ (processor->nextOutTime, 0.0);
        EXPECT_EQ (processor->prevIn, 0.0f);
        EXPECT_FALSE (processor->resamplerPrimed);
    }

    // No device answers in the test network, so the only way to see the send path of a real
    // processor is to mark the transport connected by hand. That must come after the network
    // thread has reacted to the processor turning active (which puts it back to Searching): its
    // cycle start and its change-of-active step each ask for one playback restart. Without a
    // device nothing else moves the state afterwards. Full blocks are never produced here, so
    // the network thread never has anything to send.
    void markConnected()
    {
        auto block = trackAudio (2, 16);
        runBlock (block);
        ASSERT_TRUE (active());

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        while (TransportProbe::network (processor->transport).resyncRequest.load() < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        ASSERT_GE (TransportProbe::network (processor->transport).resyncRequest.load(), 2u);

        std::this_thread::sleep_for (std::chrono::milliseconds (20)); // let that turn finish
        TransportProbe::network (processor->transport).state.store (TransportState::Connected);
    }

    void expectStillConnected() const
    {
        EXPECT_EQ (TransportProbe::network (processor->transport).state.load(), TransportState::Connected)
            << "the network thread moved the state while the test ran";
    }

    std::unique_ptr<BridgeProcessor> processor;
};
} // namespace

TEST_F (SendProcessorTest, UnconnectedBlocksIdleAndPassTheTrackThrough)
{
    prepare (44100.0);

    for (int i = 0; i < 3; ++i)
        runAndExpectUntouched (trackAudio (2, 512));

    EXPECT_TRUE (active());
    expectSendPathReset();
    EXPECT_EQ (TxQueueProbe::write (TransportProbe::network (processor->transport).sendQueue).load(), 0u);
}

TEST_F (SendProcessorTest, BypassPassesTheTrackThroughAndStopsTheNetworkSide)
{
    prepare (48000.0);
    runAndExpectUntouched (trackAudio (2, 512));
    ASSERT_TRUE (active());

    processor->txFramePos = 100;
    processor->resamplerPrimed = true;
    processor->wasActive = true;

    runAndExpectUntouched (trackAudio (2, 512), true);

    EXPECT_FALSE (active());
    expectSendPathReset();
    EXPECT_FALSE (processor->wasActive);
}

TEST_F (SendProcessorTest, SwitchingOffActsAtOnceSwitchingOnWaitsForTheNextBlock)
{
    prepare (48000.0);
    EXPECT_FALSE (active()); // the sending build waits for its first block

    auto block = trackAudio (2, 64);
    runBlock (block);
    ASSERT_TRUE (active());

    setParameter ("enabled", 0.0f);
    EXPECT_FALSE (active());

    setParameter ("enabled", 1.0f);
    EXPECT_FALSE (active());

    runBlock (block);
    EXPECT_TRUE (active());
}

TEST_F (SendProcessorTest, IdleBlocksKeepTheGainRampInTimeWithTheHost)
{
    prepare (48000.0); // a ramp of 960 samples
    setParameter ("gain", -60.0f);

    auto block = trackAudio (2, 512);
    runBlock (block);
    EXPECT_TRUE (processor->gainSmoothed.isSmoothing());

    runBlock (block);
    EXPECT_FALSE (processor->gainSmoothed.isSmoothing());
    EXPECT_FLOAT_EQ (processor->gainSmoothed.getCurrentValue(), BridgeProcessor::decibelsToGain (-60.0f));
}

TEST_F (SendProcessorTest, ConnectedBlocksFeedTheMonoMixAndLeaveTheTrackAlone)
{
    prepare (48000.0);
    markConnected();

    juce::AudioBuffer<float> buffer (2, 100);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.5f, 100);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.25f, 100);
    runAndExpectUntouched (buffer);
    expectStillConnected();

    EXPECT_EQ (processor->txFramePos, 100u);
    EXPECT_TRUE (processor->resamplerPrimed);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (processor->txFrame[i], 12288) << i; // (0.5 + 0.25) / 2 at unity gain
}

TEST_F (SendProcessorTest, OnlyTheProcessorsInputChannelsAreMixed)
{
    prepare (48000.0);
    markConnected();
    processor->setPlayConfigDetails (1, 1, 48000.0, 512);
    ASSERT_EQ (processor->getTotalNumInputChannels(), 1);

    // A host may hand over more channels than the layout has; the extra one is not input.
    juce::AudioBuffer<float> buffer (2, 50);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.5f, 50);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), -1.0f, 50);
    runAndExpectUntouched (buffer);
    expectStillConnected();

    EXPECT_EQ (processor->txFramePos, 50u);
    EXPECT_EQ (processor->txFrame[0], 16384);
    EXPECT_EQ (processor->txFrame[49], 16384);
}

TEST_F (SendProcessorTest, LeavingConnectedDiscardsThePartBlockAndRestartsFresh)
{
    prepare (48000.0);
    markConnected();

    juce::AudioBuffer<float> buffer (1, 300);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.5f, 300);
    processor->setPlayConfigDetails (1, 1, 48000.0, 512);
    runBlock (buffer);
    ASSERT_EQ (processor->txFramePos, 300u);

    TransportProbe::network (processor->transport).state.store (TransportState::Connecting);
    runBlock (buffer);
    expectSendPathReset();

    TransportProbe::network (processor->transport).state.store (TransportState::Connected);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), -0.25f, 300);
    runBlock (buffer);
    expectStillConnected();

    // The first sample after the gap is the priming sample of a fresh block.
    EXPECT_EQ (processor->txFramePos, 300u);
    EXPECT_EQ (processor->inSampleCount, 299u);
    EXPECT_EQ (processor->txFrame[0], -8192);
    EXPECT_EQ (processor->txFrame[299], -8192);
}
