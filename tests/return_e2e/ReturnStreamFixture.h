#pragma once

#include <gtest/gtest.h>

#include "DeviceEmulator.h"
#include "PacedHost.h"
#include "TestNetwork.h"
#include "processor/BridgeProcessor.h"
#include "Probes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Farrow Return's processor against the device emulator inside the private test network, with
// the test playing the host's audio thread. The emulator starts first, so that the plug-in's
// first discovery broadcast already finds it.
class ReturnStreamTest : public ::testing::Test
{
protected:
    ReturnStreamTest();

    // Starts the device with these options, then the plug-in: "gain" set to gainDb, prepared at
    // the rate, and a host that runs stereo blocks of blockSize samples.
    void startSession (const std::vector<std::string>& deviceOptions, double rate, int blockSize,
                       float gainDb);

    // Runs blocks until done() holds after one of them, for at most maxSeconds of blocks.
    // Returns whether done() held.
    bool playUntil (const std::function<bool()>& done, double maxSeconds);

    void playFor (double seconds);

    // Runs blocks until the transport is connected and the reader has primed. Every block that
    // ends with the reader still unprimed should be silent; those that are not are counted in
    // soundingBlocksBeforePriming.
    bool playUntilPrimed (double maxSeconds = 5.0);

    struct Recording
    {
        std::vector<float> left, right;
    };

    // Runs blocks for that long and keeps their output.
    Recording record (double seconds);

    PlaybackRing& ring() { return TransportProbe::network (processor->transport).playbackRing; }

    // ringWrite - ringRead, the samples that wait to be played.
    uint32_t ringFill();

    // State, counters, the host's timing and what the device did: for failure messages.
    std::string describe();

    int soundingBlocksBeforePriming = 0;

    std::unique_ptr<DeviceEmulator> device;
    std::unique_ptr<BridgeProcessor> processor;
    std::unique_ptr<PacedHost> host;
};
