#pragma once

#include <juce_core/juce_core.h>

#include "engine/TrafficCounts.h"

// The window's counter line: "TX n   RX n   Lost n   Drop n   Under n   Trim n   IO n", every
// number unsigned decimal.
juce::String buildCounterLine (const TrafficCounts& counts);
