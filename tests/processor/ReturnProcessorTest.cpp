/*
 * Tests BridgeProcessor built as Farrow Return through the ProcessorTest fixture: its fixed hooks,
 * parameters, bus layouts and status line, the values prepareToPlay derives from the sample rate,
 * and what each kind of block does to the playback ring, the transport's active flag and the
 * processor's reset state. The tests read and set the processor's fields directly, and they reach
 * the transport's network side through TransportProbe. With no device on the test network, every
 * processed block comes out silent.
 */
#include "ProcessorFixture.h"
#include "Probes.h"

#include <cmath>
#include <limits>

namespace
{
// Ramp length of the gain smoother in samples, measured by starting a ramp and counting steps.
int measureRampSteps (BridgeProcessor& processor)
{
    auto& smoother = processor.gainSmoothed;
    // Raising the target one above the current value starts a ramp whatever the gain is; each
    // getNextValue call is one sample, so the count until isSmoothing clears is the ramp length.
    smoother.setTargetValue (smoother.getCurrentValue() + 1.0f);

    int steps = 0;
    // The cap of one million ends the loop if the smoother never settles.
    while (smoother.isSmoothing() && steps < 1000000)
    {
        smoother.getNextValue();
        ++steps;
    }
    return steps;
}

// Bus lists keep the order given. An empty list gives no bus in that direction, which differs from
// a disabled set: that is a bus with no channels.
juce::AudioProcessor::BusesLayout makeLayout (std::initializer_list<juce::AudioChannelSet> inputs,
                                              std::initializer_list<juce::AudioChannelSet> outputs)
{
    juce::AudioProcessor::BusesLayout layout;
    for (const auto& set : inputs)
        layout.inputBuses.add (set);
    for (const auto& set : outputs)
        layout.outputBuses.add (set);
    return layout;
}
} // namespace

using ReturnProcessorShell = ProcessorTest;
using ReturnPreparation = ProcessorTest;
using ReturnBlocks = ProcessorTest;

TEST_F (ReturnProcessorShell, IdentityAndConstantHooks)
{
    EXPECT_EQ (processor->getName(), juce::String ("Farrow Return"));
    // The tail must be positive infinity; isinf alone would also pass negative infinity.
    EXPECT_TRUE (std::isinf (processor->getTailLengthSeconds()));
    EXPECT_GT (processor->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    // Program names are empty for every index, including one past getNumPrograms.
    EXPECT_EQ (processor->getProgramName (0), juce::String());
    EXPECT_EQ (processor->getProgramName (7), juce::String());

    ASSERT_EQ (processor->getBusCount (true), 1);
    ASSERT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (true, 0)->getName(), juce::String ("Input"));
    EXPECT_EQ (processor->getBus (false, 0)->getName(), juce::String ("Output"));
    EXPECT_EQ (processor->getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor->getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor->getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (processor->getBus (false, 0)->isEnabledByDefault());

    // The network thread runs from construction on, before any preparation.
    EXPECT_TRUE (processor->transport.isThreadRunning());
    EXPECT_EQ (processor->getName(), juce::String ("Farrow Return"));
}

TEST_F (ReturnProcessorShell, ParametersInOrderWithRangesDefaultsAndVersionHints)
{
    const auto& parameters = processor->getParameters();
    // Hosts see the parameters in this order: index 0 is enabled, index 1 is gain. The dynamic
    // casts below also check each one's type.
    ASSERT_EQ (parameters.size(), 2);

    auto* enabled = dynamic_cast<juce::AudioParameterBool*> (parameters[0]);
    ASSERT_NE (enabled, nullptr);
    EXPECT_EQ (enabled->getParameterID(), juce::String ("enabled"));
    EXPECT_EQ (enabled->getName (100), juce::String ("Network enabled"));
    EXPECT_EQ (enabled->getVersionHint(), 1);
    EXPECT_TRUE (enabled->get());
    // Called through the base class, getDefaultValue gives the normalised default: 1 for on.
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (enabled)->getDefaultValue(), 1.0f);
    EXPECT_EQ (processor->enabledParam->load(), 1.0f);

    auto* gain = dynamic_cast<juce::AudioParameterFloat*> (parameters[1]);
    ASSERT_NE (gain, nullptr);
    EXPECT_EQ (gain->getParameterID(), juce::String ("gain"));
    EXPECT_EQ (gain->getName (100), juce::String ("Network gain (dB)"));
    EXPECT_EQ (gain->getVersionHint(), 1);
    EXPECT_EQ (gain->range.start, -60.0f);
    EXPECT_EQ (gain->range.end, 12.0f);
    EXPECT_EQ (gain->range.interval, 0.1f);
    EXPECT_EQ (gain->range.skew, 1.0f);
    EXPECT_FALSE (gain->range.symmetricSkew);
    EXPECT_EQ (gain->get(), 0.0f);
    EXPECT_EQ (processor->gainParam->load(), 0.0f);
    // The default of 0 dB maps to unity gain.
    EXPECT_EQ (BridgeProcessor::decibelsToGain (processor->gainParam->load()), 1.0f);

    // The raw values the processor reads are the decibels themselves, snapped to 0.1 dB.
    setParameter ("gain", -60.0f);
    EXPECT_EQ (processor->gainParam->load(), -60.0f);
    setParameter ("gain", 12.0f);
    EXPECT_EQ (processor->gainParam->load(), 12.0f);
    setParameter ("gain", -5.56f);
    // -5.56 snaps to the 0.1 dB grid at -5.6; NEAR is used because -5.6 has no exact float.
    EXPECT_NEAR (processor->gainParam->load(), -5.6f, 1e-4f);
}

TEST_F (ReturnProcessorShell, OnlyTheEnableSwitchActsBetweenBlocks)
{
    // Clearing the flag directly shows which of the parameter changes below set it again.
    processor->transport.messageSide().setActive (false);
    setParameter ("gain", -6.0f);
    EXPECT_FALSE (active()) << "a gain change must not recompute the network decision";

    setParameter ("enabled", 0.0f);
    EXPECT_FALSE (active());
    setParameter ("enabled", 1.0f);
    EXPECT_TRUE (active()) << "switching on lets the network side claim before the next block";
    setParameter ("enabled", 0.0f);
    EXPECT_FALSE (active()) << "switching off stops the network side without a block";

    // While the host renders offline, switching on keeps the network side off.
    processor->setNonRealtime (true);
    // The processor takes in the offline state in processBlock, as the offline tests below show,
    // so one block runs before the switch is turned on.
    runBlock (2, 64);
    setParameter ("enabled", 1.0f);
    EXPECT_FALSE (active());
}

TEST_F (ReturnProcessorShell, AcceptsOnlyMatchingMonoOrStereoMainBuses)
{
    using Set = juce::AudioChannelSet;

    struct Case
    {
        const char* what;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    };

    // Only the first input bus and the first output bus are judged: both must be enabled, equal,
    // and mono or stereo, as the last row shows.
    const Case cases[] = {
        { "mono in, mono out", makeLayout ({ Set::mono() }, { Set::mono() }), true },
        { "stereo in, stereo out", makeLayout ({ Set::stereo() }, { Set::stereo() }), true },
        { "mono in, stereo out", makeLayout ({ Set::mono() }, { Set::stereo() }), false },
        { "stereo in, mono out", makeLayout ({ Set::stereo() }, { Set::mono() }), false },
        { "disabled in, mono out", makeLayout ({ Set::disabled() }, { Set::mono() }), false },
        { "disabled in, stereo out", makeLayout ({ Set::disabled() }, { Set::stereo() }), false },
        { "no input bus, stereo out", makeLayout ({}, { Set::stereo() }), false },
        { "no output bus", makeLayout ({ Set::stereo() }, {}), false },
        { "no buses at all", makeLayout ({}, {}), false },
        { "disabled in, disabled out", makeLayout ({ Set::disabled() }, { Set::disabled() }), false },
        { "quadraphonic", makeLayout ({ Set::quadraphonic() }, { Set::quadraphonic() }), false },
        { "5.1", makeLayout ({ Set::create5point1() }, { Set::create5point1() }), false },
        { "later buses are not looked at",
          makeLayout ({ Set::stereo(), Set::create5point1() }, { Set::stereo(), Set::mono() }), true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (processor->isBusesLayoutSupported (c.layout), c.accepted) << c.what;
}

TEST_F (ReturnProcessorShell, StatusLineSaysWhyAudioDoesNotCross)
{
    // Before any preparation: the transport's own line, without a rate suffix.
    const auto initial = processor->getStatusText();
    EXPECT_FALSE (initial.contains ("Resampling")) << initial;
    EXPECT_NE (initial, juce::String ("Network disabled"));
    EXPECT_TRUE (initial.isNotEmpty());

    // 44100 differs from the network's 48000 Hz, so the suffix names both rates.
    processor->prepareToPlay (44100.0, 512);
    EXPECT_TRUE (processor->getStatusText().endsWith (" | Resampling 48000 -> 44100 Hz"))
        << processor->getStatusText();

    // A rate that rounds to 48 kHz shows no suffix, though the reader still resamples.
    processor->prepareToPlay (48000.4, 512);
    // hostRate holds the rate rounded to whole hertz: 48000.4 gives 48000.
    EXPECT_EQ (processor->hostRate.load(), 48000);
    EXPECT_FALSE (processor->getStatusText().contains ("Resampling")) << processor->getStatusText();

    setParameter ("enabled", 0.0f);
    EXPECT_EQ (processor->getStatusText(), juce::String ("Network disabled"));

    // Offline wins over disabled.
    processor->setNonRealtime (true);
    runBlock (2, 64);
    EXPECT_EQ (processor->getStatusText(), juce::String ("Offline export: network audio is disabled"));
    // Switching on while offline leaves the line as it was, because offline rendering keeps the
    // network side off.
    setParameter ("enabled", 1.0f);
    EXPECT_EQ (processor->getStatusText(), juce::String ("Offline export: network audio is disabled"));
}

TEST_F (ReturnProcessorShell, ConstructedAndDestroyedAtOnceStopsItsThread)
{
    // As for the host's compatibility query: nothing but construction and destruction.
    auto shortLived = std::make_unique<BridgeProcessor> (false);
    EXPECT_TRUE (shortLived->transport.isThreadRunning());
    shortLived.reset(); // returns only once the network thread has ended
    SUCCEED();
}

TEST_F (ReturnPreparation, SanitisesTheRateAndDerivesEveryRateDependentValue)
{
    struct Case
    {
        double rate;
        double sampleRate;
        int hostRate;
        double rateRatio;
        float baseStep;
        int rampSteps;
    };

    // Rates that are zero, negative, NaN, infinite or above 10,000,000 fall back to 48000. For an
    // accepted rate, rateRatio is rate / 48000, baseStep is 48000 / rate clamped to 0.125..8, and
    // the ramp is rate × 0.02 samples. For example, 44100 gives 0.91875, about 1.088 and 882, and
    // 400000 gives a step of 0.12 that is raised to 0.125.
    const Case cases[] = {
        { 0.0, 48000.0, 48000, 1.0, 1.0f, 960 },
        { -44100.0, 48000.0, 48000, 1.0, 1.0f, 960 },
        { std::numeric_limits<double>::quiet_NaN(), 48000.0, 48000, 1.0, 1.0f, 960 },
        { 48000.0, 48000.0, 48000, 1.0, 1.0f, 960 },
        { 44100.0, 44100.0, 44100, 0.91875, static_cast<float> (48000.0 / 44100.0), 882 },
        { 96000.0, 96000.0, 96000, 2.0, 0.5f, 1920 },
        { 400000.0, 400000.0, 400000, 400000.0 / 48000.0, 0.125f, 8000 }, // clamped from 0.12
        { 4000.0, 4000.0, 4000, 4000.0 / 48000.0, 8.0f, 80 },             // clamped from 12
        { 48000.5, 48000.5, 48001, 48000.5 / 48000.0, static_cast<float> (48000.0 / 48000.5), 960 },
        { 10'000'000.0, 10'000'000.0, 10'000'000, 10'000'000.0 / 48000.0, 0.125f, 200'000 },
        { std::numeric_limits<double>::infinity(), 48000.0, 48000, 1.0, 1.0f, 960 },
        { 1e300, 48000.0, 48000, 1.0, 1.0f, 960 },
        { 10'000'001.0, 48000.0, 48000, 1.0, 1.0f, 960 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        processor->prepareToPlay (c.rate, 512);

        EXPECT_EQ (processor->sampleRate, c.sampleRate);
        EXPECT_EQ (processor->hostRate.load(), c.hostRate);
        EXPECT_DOUBLE_EQ (processor->rateRatio, c.rateRatio);
        EXPECT_EQ (TransportProbe::network (processor->transport).playbackRing.baseStep, c.baseStep);
        // After each preparation the current step equals the base step, whatever an earlier case
        // left in it.
        EXPECT_EQ (TransportProbe::network (processor->transport).playbackRing.step, c.baseStep);
        // measureRampSteps leaves the target one higher, so each later case relies on
        // prepareToPlay setting up the smoother afresh.
        EXPECT_EQ (measureRampSteps (*processor), c.rampSteps);
    }
}

TEST_F (ReturnPreparation, StartsFromAnEmptyRingAtThePresentGainWithEverythingReset)
{
    // Puts every piece of state that preparation resets into a non-initial value: a block, a gain
    // change, four buffered packets, positions, resampler state, playback and fade.
    runBlock (2, 256);
    setParameter ("gain", -6.0f);
    pretendAudioArrived (4 * PlaybackRing::packetSamples);
    processor->txFramePos = 100;
    processor->inSampleCount = 5;
    processor->resamplerPrimed = true;
    processor->prevIn = 0.5f;
    processor->nextOutTime = 3.0;
    auto& ring = TransportProbe::network (processor->transport).playbackRing;
    ring.playing = true;
    ring.fadeGain = 0.5f;

    processor->prepareToPlay (48000.0, 512);

    EXPECT_EQ (ringFill(), 0u);
    EXPECT_FALSE (ring.playing);
    EXPECT_EQ (ring.fadeGain, 0.0f);
    EXPECT_EQ (processor->txFramePos, 0u);
    EXPECT_EQ (processor->inSampleCount, 0u);
    EXPECT_FALSE (processor->resamplerPrimed);
    EXPECT_EQ (processor->prevIn, 0.0f);
    EXPECT_EQ (processor->nextOutTime, 0.0);
    EXPECT_FALSE (processor->wasActive);
    EXPECT_EQ (processor->lastBlockMs, 0u);
    EXPECT_FALSE (processor->offline.load());
    // With enabled on and the host rendering in real time, preparation decides active by itself,
    // without a block.
    EXPECT_TRUE (active());

    // No ramp from the old gain: processing starts at -6 dB.
    EXPECT_FALSE (processor->gainSmoothed.isSmoothing());
    // The smoother jumps straight to the gain the parameter holds now, -6 dB, instead of ramping
    // from unity.
    EXPECT_EQ (processor->gainSmoothed.getCurrentValue(), BridgeProcessor::decibelsToGain (rawValue ("gain")));
}

TEST_F (ReturnPreparation, DecidesTheNetworkSideFromTheSwitchAndOfflineRendering)
{
    setParameter ("enabled", 0.0f);
    processor->prepareToPlay (48000.0, 512);
    EXPECT_FALSE (active());

    setParameter ("enabled", 1.0f);
    processor->setNonRealtime (true);
    // Offline rendering set before preparation is taken in by prepareToPlay itself, without a
    // block.
    processor->prepareToPlay (48000.0, 512);
    EXPECT_TRUE (processor->offline.load());
    EXPECT_FALSE (active());
    EXPECT_EQ (processor->getStatusText(), juce::String ("Offline export: network audio is disabled"));
}

TEST_F (ReturnBlocks, SilenceReplacesTheTrackWhileNotConnected)
{
    processor->prepareToPlay (48000.0, 512);

    // Three channels check that the silence path also fills a channel count that no accepted
    // layout has.
    for (int channels : { 1, 2, 3 })
    {
        SCOPED_TRACE (channels);
        // Each turn buffers one packet first, so the empty ring afterwards shows that the silent
        // block discarded it.
        pretendAudioArrived();
        const auto out = runBlock (channels, 128);
        EXPECT_TRUE (allSamplesEqual (out, 0.0f));
        // The note-on that runBlock added must be gone: the processor clears the MIDI buffer.
        EXPECT_TRUE (lastMidi.isEmpty());
        EXPECT_TRUE (active()) << "the decision is on; only the connection is missing";
        EXPECT_EQ (ringFill(), 0u) << "a silent block discards what is buffered";
    }
}

TEST_F (ReturnBlocks, ResetsOnAnEdgeOrAGapButNotBetweenRegularBlocks)
{
    processor->prepareToPlay (48000.0, 512);

    // The first block after preparation decides active: an edge.
    processor->txFramePos = 7;
    runBlock (2, 512);
    EXPECT_EQ (processor->txFramePos, 0u);
    EXPECT_TRUE (processor->wasActive);
    const auto firstBlockMs = processor->lastBlockMs;
    EXPECT_NE (firstBlockMs, 0u);

    // The next block follows at once: no reset.
    processor->txFramePos = 7;
    runBlock (2, 512);
    EXPECT_EQ (processor->txFramePos, 7u);
    EXPECT_GE (processor->lastBlockMs - firstBlockMs, 0u);

    // The host paused for ten seconds: a gap.
    processor->lastBlockMs = juce::Time::getMillisecondCounter() - 10000;
    runBlock (2, 512);
    EXPECT_EQ (processor->txFramePos, 0u);
    EXPECT_TRUE (processor->wasActive);

    // Switching off is an edge, and so is switching on again.
    setParameter ("enabled", 0.0f);
    processor->txFramePos = 7;
    runBlock (2, 512);
    EXPECT_EQ (processor->txFramePos, 0u);
    EXPECT_FALSE (processor->wasActive);
    EXPECT_FALSE (active());

    setParameter ("enabled", 1.0f);
    processor->txFramePos = 7;
    runBlock (2, 512);
    EXPECT_EQ (processor->txFramePos, 0u);
    EXPECT_TRUE (processor->wasActive);
    EXPECT_TRUE (active());
}

TEST_F (ReturnBlocks, OfflineRenderingKeepsTheNetworkSideOffAndSilent)
{
    processor->prepareToPlay (48000.0, 512);
    // Offline rendering is set after preparation, so only the blocks can take it in.
    processor->setNonRealtime (true);

    for (int i = 0; i < 3; ++i)
    {
        pretendAudioArrived();
        EXPECT_TRUE (allSamplesEqual (runBlock (2, 256), 0.0f));
        EXPECT_FALSE (active());
        EXPECT_TRUE (processor->offline.load());
        EXPECT_EQ (ringFill(), 0u);
    }

    // Leaving offline rendering lets the next block switch the network side on again, without a
    // new preparation.
    processor->setNonRealtime (false);
    runBlock (2, 256);
    EXPECT_FALSE (processor->offline.load());
    EXPECT_TRUE (active());
}

TEST_F (ReturnBlocks, ABlockWithoutChannelsRunsOnlyTheSharedHead)
{
    processor->prepareToPlay (48000.0, 512);
    setParameter ("gain", -6.0f);
    // Each value is set so that the head's effect, or its absence, shows: active cleared,
    // txFramePos changed, a packet buffered, and a resync request that drift control would
    // acknowledge.
    processor->transport.messageSide().setActive (false);
    processor->txFramePos = 7;
    pretendAudioArrived();
    auto& transport = processor->transport;
    TransportProbe::network (transport).resyncRequest.fetch_add (1);
    const auto seenBefore = TransportProbe::resyncSeen (transport);

    runBlock (0, 480);

    // The head ran: decision stored, edge reset, block time, gain target.
    EXPECT_TRUE (active());
    EXPECT_EQ (processor->txFramePos, 0u);
    EXPECT_TRUE (processor->wasActive);
    EXPECT_NE (processor->lastBlockMs, 0u);
    EXPECT_EQ (processor->gainSmoothed.getTargetValue(), BridgeProcessor::decibelsToGain (-6.0f));
    EXPECT_TRUE (lastMidi.isEmpty());

    // Nothing else: no drift control, the ring untouched, the smoother where it was.
    EXPECT_EQ (TransportProbe::resyncSeen (transport), seenBefore);
    // The smoother is still at unity and still ramping toward -6 dB: a block without channels
    // advanced it by none of its 480 samples.
    EXPECT_EQ (processor->gainSmoothed.getCurrentValue(), 1.0f);
    EXPECT_TRUE (processor->gainSmoothed.isSmoothing());

    // The edge reset of that block did flush; audio arriving afterwards stays put.
    pretendAudioArrived();
    runBlock (0, 480);
    // The second block is no edge, and a block without channels does not run the silence path that
    // empties the ring, so the new packet stays.
    EXPECT_EQ (ringFill(), PlaybackRing::packetSamples);
}

TEST_F (ReturnBlocks, ABlockWithChannelsButNoSamplesRunsDriftControlAndTheSilencePath)
{
    processor->prepareToPlay (48000.0, 512);
    // This block makes the network decision, so the zero-sample block below is not the first one
    // after preparation.
    runBlock (2, 64);
    setParameter ("gain", -6.0f);
    auto& transport = processor->transport;
    TransportProbe::network (transport).resyncRequest.fetch_add (2);
    pretendAudioArrived();

    runBlock (2, 0);

    // resyncSeen catching up with resyncRequest shows that drift control took in both requests.
    EXPECT_EQ (TransportProbe::resyncSeen (transport), TransportProbe::network (transport).resyncRequest.load());
    EXPECT_EQ (ringFill(), 0u);
    // The smoother skipped zero samples.
    EXPECT_EQ (processor->gainSmoothed.getCurrentValue(), 1.0f);
}

TEST_F (ReturnBlocks, GainRampKeepsTimeWithTheHostDuringSilence)
{
    processor->prepareToPlay (48000.0, 512); // 960-sample ramps
    // Runs one block before the gain change, so the ramp starts from a settled unity gain.
    runBlock (2, 480);
    setParameter ("gain", -6.0f);
    const float target = BridgeProcessor::decibelsToGain (-6.0f);

    runBlock (2, 480);
    // 480 of the 960 ramp samples puts the gain halfway between unity and the target; the smoother
    // advances on silent blocks too.
    EXPECT_NEAR (processor->gainSmoothed.getCurrentValue(), 1.0f + (target - 1.0f) * 0.5f, 1e-4f);

    runBlock (2, 480);
    // The next 480 samples finish the ramp exactly.
    EXPECT_FALSE (processor->gainSmoothed.isSmoothing());
    EXPECT_EQ (processor->gainSmoothed.getCurrentValue(), target);
}

TEST_F (ReturnBlocks, BypassSilencesAndTheNextProcessedBlockStartsAfresh)
{
    processor->prepareToPlay (48000.0, 512);
    runBlock (2, 256);
    const auto lastMs = processor->lastBlockMs;
    const auto gainBefore = processor->gainSmoothed.getCurrentValue();
    processor->txFramePos = 7;
    processor->resamplerPrimed = true;
    pretendAudioArrived();

    // The bypassed block silences the output, switches the network side off and resets the
    // position, the resampler and the ring, but leaves lastBlockMs and the smoother as they were.
    const auto out = runBypassedBlock (2, 256);

    EXPECT_TRUE (allSamplesEqual (out, 0.0f));
    EXPECT_TRUE (lastMidi.isEmpty());
    EXPECT_FALSE (active());
    EXPECT_FALSE (processor->wasActive);
    EXPECT_EQ (processor->txFramePos, 0u);
    EXPECT_FALSE (processor->resamplerPrimed);
    EXPECT_EQ (ringFill(), 0u);
    EXPECT_EQ (processor->lastBlockMs, lastMs);
    EXPECT_EQ (processor->gainSmoothed.getCurrentValue(), gainBefore);

    processor->txFramePos = 7;
    runBlock (2, 256);
    EXPECT_EQ (processor->txFramePos, 0u) << "the first block after bypass deciding active resets";
    EXPECT_TRUE (processor->wasActive);
    EXPECT_TRUE (active());
}

TEST_F (ReturnBlocks, ReleaseStopsTheNetworkSideAndKeepsRingAndClock)
{
    processor->prepareToPlay (48000.0, 512);
    runBlock (2, 256);
    const auto lastMs = processor->lastBlockMs;
    processor->txFramePos = 7;
    pretendAudioArrived();

    // Unlike bypass, release keeps the buffered packet in the ring; the next preparation empties
    // it.
    processor->releaseResources();

    EXPECT_FALSE (active());
    EXPECT_FALSE (processor->wasActive);
    EXPECT_EQ (processor->txFramePos, 0u);
    EXPECT_EQ (processor->lastBlockMs, lastMs);
    EXPECT_EQ (ringFill(), PlaybackRing::packetSamples);
}
