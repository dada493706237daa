#pragma once

#include <juce_core/juce_core.h>

#include "engine/TransportState.h"

#include <cstdint>

// The connection status line: the state's own text, then " | " and the connection description
// when there is one. interfaceCount only shows in the Searching text.
juce::String statusText (TransportState state, uint32_t interfaceCount,
                         const juce::String& connectionDescription);
