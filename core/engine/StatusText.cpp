/*
 * Builds the status line for a transport: stateText turns the state into fixed wording, with the
 * interface count only in the Searching case, and statusText adds the connection description after
 * it.
 */
#include "engine/StatusText.h"

namespace
{
juce::String stateText (TransportState state, uint32_t interfaceCount)
{
    switch (state)
    {
        case TransportState::Searching:
            // juce::String (uint32) writes plain unsigned decimal.
            return "Searching on " + juce::String (interfaceCount) + " IPv4 interface(s)";
        case TransportState::Connecting:
            return "Connecting";
        case TransportState::Connected:
            return "Connected";
        case TransportState::DirectionBusy:
            return "Device direction is in use by another instance";
        case TransportState::SocketError:
            return "UDP socket error; retrying";
    }

    return {};
}
} // namespace

juce::String statusText (TransportState state, uint32_t interfaceCount,
                         const juce::String& connectionDescription)
{
    auto text = stateText (state, interfaceCount);

    // Connected with the description "A" gives "Connected | A"; an empty description leaves
    // "Connected" alone.
    if (connectionDescription.isNotEmpty())
        text << " | " << connectionDescription;

    return text;
}
