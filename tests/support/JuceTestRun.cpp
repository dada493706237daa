/*
 * Parses GoogleTest's flags, refuses to run off the test network when asked, then sets up the
 * framework for every test.
 */
#include "JuceTestRun.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "TestNetwork.h"

int runJuceTests (int argc, char** argv, bool insideTestNetwork)
{
    ::testing::InitGoogleTest (&argc, argv);
    if (insideTestNetwork)
        testnet::requireTestNetwork();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
