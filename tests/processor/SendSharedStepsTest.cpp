// The steps the sending build shares with the receiving one, where the sending build differs:
// its name and tail, the status suffix, preparation leaving the network side off, a bypass that
// lets the track through, and a restore that leaves the network decision to the next block.

#include "ProcessorFixture.h"
#include "StateBlob.h"
#include "Probes.h"

class SendSharedSteps : public ProcessorTest
{
protected:
    SendSharedSteps() : ProcessorTest (true) {}
};

TEST_F (SendSharedSteps, NameTailAndStatusSuffix)
{
    EXPECT_EQ (processor->getName(), juce::String ("Farrow Send"));
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());

    EXPECT_FALSE (processor->getStatusText().contains ("Resampling"));
    processor->prepareToPlay (44100.0, 512);
    EXPECT_TRUE (processor->getStatusText().endsWith (" | Resampling 44100 -> 48000 Hz"))
        << processor->getStatusText();

    setParameter ("enabled", 0.0f);
    EXPECT_EQ (processor->getStatusText(), juce::String ("Network disabled"));
}

TEST_F (SendSharedSteps, PreparationLeavesTheNetworkSideOffUntilTheFirstBlock)
{
    processor->transport.messageSide().setActive (true);
    processor->prepareToPlay (96000.0, 512);

    EXPECT_FALSE (TransportProbe::network (processor->transport).active.load());
    EXPECT_EQ (processor->hostRate.load(), 96000);
    EXPECT_EQ (processor->rateRatio, 2.0);
    EXPECT_EQ (TransportProbe::network (processor->transport).playbackRing.baseStep, 0.5f);
    EXPECT_FALSE (processor->wasActive);
    EXPECT_EQ (processor->lastBlockMs, 0u);
}

TEST_F (SendSharedSteps, BypassPassesTheTrackThroughAndResetsTheSendPath)
{
    processor->prepareToPlay (48000.0, 512);
    runBlock (2, 256);
    processor->txFramePos = 100;
    processor->resamplerPrimed = true;
    processor->inSampleCount = 9;
    processor->nextOutTime = 9.5;
    processor->prevIn = 0.25f;

    const auto out = runBypassedBlock (2, 256, 0.3f);

    EXPECT_TRUE (allSamplesEqual (out, 0.3f));
    EXPECT_TRUE (lastMidi.isEmpty());
    EXPECT_FALSE (TransportProbe::network (processor->transport).active.load());
    EXPECT_FALSE (processor->wasActive);
    EXPECT_EQ (processor->txFramePos, 0u);
    EXPECT_FALSE (processor->resamplerPrimed);
    EXPECT_EQ (processor->inSampleCount, 0u);
    EXPECT_EQ (processor->nextOutTime, 0.0);
    EXPECT_EQ (processor->prevIn, 0.0f);
}

TEST_F (SendSharedSteps, RestoreLeavesTheNetworkDecisionAlone)
{
    const std::string document = std::string (stateBlob::declaration)
        + "<Farrow device=\"Farrow-00A1F3\"><PARAM id=\"enabled\" value=\"1.0\"/>"
          "<PARAM id=\"gain\" value=\"-3.0\"/></Farrow>";
    const auto blob = stateBlob::make (document);

    // Switched on by the restore, but off until a block decides.
    setParameter ("enabled", 0.0f);
    processor->transport.messageSide().setActive (false);
    processor->setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_EQ (rawValue ("enabled"), 1.0f);
    EXPECT_NEAR (rawValue ("gain"), -3.0f, 1e-5f);
    EXPECT_EQ (processor->transport.messageSide().getDeviceName(), juce::String ("Farrow-00A1F3"));
    EXPECT_FALSE (TransportProbe::network (processor->transport).active.load());

    // Even while rendering offline, a restore does not clear a decision a block made.
    processor->setNonRealtime (true);
    processor->transport.messageSide().setActive (true);
    processor->setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_TRUE (TransportProbe::network (processor->transport).active.load());
}
