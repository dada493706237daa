#pragma once

#include <juce_core/juce_core.h>

// Texts of the status line that the processor puts in place of the transport's line, or after it.
namespace statusLine
{
inline const char* const offlineText = "Offline export: network audio is disabled";
inline const char* const disabledText = "Network disabled";

// The network side always runs at 48 kHz; when the host does not, the line says which way the
// plug-in converts: towards the host in the receiving build, towards the network in the sending
// one.
inline juce::String withRateSuffix (juce::String text, int hostRate, bool isSend)
{
    if (hostRate == 48000)
        return text;

    const auto rate = juce::String (hostRate);
    return text + (isSend ? " | Resampling " + rate + " -> 48000 Hz"
                          : " | Resampling 48000 -> " + rate + " Hz");
}
} // namespace statusLine
