#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "TestNetwork.h"

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
#if FARROW_NETWORK_TESTS
    testnet::requireTestNetwork();
#endif
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
