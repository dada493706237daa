#include <gtest/gtest.h>

#include "TestNetwork.h"

// The main of network tests that need no JUCE: it refuses to start outside the test network.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    testnet::requireTestNetwork();
    return RUN_ALL_TESTS();
}
