// The plug-in's entry point: the framework's factory hook, which the VST 3 wrapper calls for
// every instance the host creates. It is the one place where the build's direction is chosen.

#include "BuildDirection.h"
#include "processor/BridgeProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BridgeProcessor (buildDirection::isSend);
}
