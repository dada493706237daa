#pragma once

#include "ScratchDirectory.h"

#include <juce_core/juce_core.h>

namespace hosttest
{
// A folder of its own per test (see ScratchDirectory), as a juce::File.
struct ScratchFolder
{
    ScratchDirectory directory;
    juce::File folder { juce::String (directory.path()) };
};
} // namespace hosttest
