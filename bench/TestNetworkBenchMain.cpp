// The main of the benchmarks that build processors or transports: each of them broadcasts from
// construction on, so they run only inside the test network, with the framework set up.

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "TestNetwork.h"

int main (int argc, char** argv)
{
    testnet::requireTestNetwork();
    juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
