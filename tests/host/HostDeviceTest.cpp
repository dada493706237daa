#include "HostRun.h"

#include "DeviceEmulator.h"
#include "TestNetwork.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

// Both bundles, loaded by the console host, talking to the device emulator in the test
// network: what a user would hear (Farrow Return) and what the device would receive (Farrow
// Send), through the plug-in format's own hosting rather than the processor class.
namespace
{
using hosttest::fieldsOf;

float fromDb (double db)
{
    return (float) std::pow (10.0, db / 20.0);
}

class HostWithDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testnet::requireTestNetwork();
        unsetenv ("DISPLAY");
    }

    hosttest::ScratchFolder scratch;
};

// Level lines of a run, with the end time of each interval.
std::vector<std::pair<double, std::map<juce::String, juce::String>>> levels (const hosttest::HostResult& r)
{
    std::vector<std::pair<double, std::map<juce::String, juce::String>>> found;
    for (const auto& line : r.linesStartingWith ("level"))
    {
        auto f = fieldsOf (line);
        found.emplace_back (f["t"].getDoubleValue(), f);
    }
    return found;
}
} // namespace

TEST_F (HostWithDevice, FarrowReturnPlaysTheDeviceToneAtTheGainsLevel)
{
    // A -6 dBFS tone from the device and -6 dB of gain: a -12 dBFS sine on both channels.
    DeviceEmulator device ({ "--tone-hz", "1000", "--tone-dbfs", "-6" });
    const auto r = hosttest::runHost ({ hosttest::returnBundle().getFullPathName(), "--realtime", "--seconds", "3",
                                        "--status-every-ms", "250", "--set", "gain=-6" });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    const float peak = fromDb (-12.0);
    const float rms = peak / std::sqrt (2.0f);
    int steady = 0;
    for (auto& [t, f] : levels (r))
    {
        // Discovery, the claim and the ring's priming take well under two seconds; from then on
        // every interval carries the tone.
        if (t <= 2.0 || t > 3.0)
            continue;
        ++steady;
        EXPECT_NEAR (f["rms"].getFloatValue(), rms, rms * 0.06f) << "at " << t;
        EXPECT_NEAR (f["peak"].getFloatValue(), peak, peak * 0.06f) << "at " << t;
        EXPECT_EQ (f["nonfinite"], "0") << "at " << t;
    }
    EXPECT_EQ (steady, 4) << r.output;
}

TEST_F (HostWithDevice, FarrowReturnFallsSilentWhenBypassedOrSwitchedOff)
{
    // The tone plays, then from 2.0 s (the start of block 200) the host bypasses the plug-in or
    // switches "enabled" off; the track must fall silent at once, not fade or keep playing.
    for (const auto* change : { "2.0:Bypass=1", "2.0:enabled=0" })
    {
        SCOPED_TRACE (change);
        DeviceEmulator device ({ "--tone-dbfs", "-6" });
        const auto r = hosttest::runHost ({ hosttest::returnBundle().getFullPathName(), "--realtime", "--block", "480",
                                            "--seconds", "3", "--status-every-ms", "250", "--set-at", change });
        ASSERT_EQ (r.exitCode, 0) << r.output;
        ASSERT_NE (r.find ("set-at", { { "block", "200" } }), "") << r.output;

        const float toneRms = fromDb (-6.0) / std::sqrt (2.0f);
        int playing = 0, silent = 0;
        for (auto& [t, f] : levels (r))
        {
            if (t > 1.5 && t <= 2.0)
            {
                ++playing;
                EXPECT_NEAR (f["rms"].getFloatValue(), toneRms, toneRms * 0.06f) << "at " << t;
            }
            else if (t > 2.0)
            {
                ++silent;
                EXPECT_EQ (f["peak"], "0.000000") << "at " << t;
            }
        }
        EXPECT_EQ (playing, 2) << r.output;
        EXPECT_EQ (silent, 4) << r.output;
    }
}

TEST_F (HostWithDevice, FarrowReturnStaysSilentWhenRenderingOffline)
{
    DeviceEmulator device ({ "--tone-dbfs", "-6" });
    const auto r = hosttest::runHost ({ hosttest::returnBundle().getFullPathName(), "--offline", "--realtime",
                                        "--seconds", "2.5", "--tone", "1000,-3" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    // Neither the device's tone nor the track's own input reaches the output.
    EXPECT_NE (r.find ("run", { { "peak", "0.000000" }, { "frames", "120320" } }), "") << r.output;
}

TEST_F (HostWithDevice, FarrowSendDeliversTheTrackToTheDevice)
{
    const auto recording = scratch.folder.getChildFile ("device.wav");
    DeviceEmulator device ({ "--wav", recording.getFullPathName().toStdString() });
    const auto r = hosttest::runHost ({ hosttest::sendBundle().getFullPathName(), "--realtime", "--seconds", "2.5",
                                        "--tone", "1000,-6", "--set", "gain=-6" });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    // The recording is 48 kHz mono 16-bit, valid after every packet.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (recording.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    ASSERT_GE (reader->lengthInSamples, 48000) << "the device received less than a second";

    // The last half second: the stereo tone mixed to mono, at -6 dB of gain.
    const int frames = 24000;
    juce::AudioBuffer<float> tail (1, frames);
    reader->read (&tail, 0, frames, reader->lengthInSamples - frames, true, false);
    const float peak = fromDb (-12.0);
    EXPECT_NEAR (tail.getMagnitude (0, 0, frames), peak, peak * 0.02f);
    EXPECT_NEAR (tail.getRMSLevel (0, 0, frames), peak / std::sqrt (2.0f), peak * 0.02f);
}
