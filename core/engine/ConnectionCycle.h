#pragma once

#include <juce_core/juce_core.h>

#include "wire/WireFormat.h"

#include <array>
#include <cstdint>

struct OpusDecoder;

// The network thread's state for one connection cycle (everything but the sockets, which
// Transport::run holds itself), together with the values of the current loop turn. Only the
// network thread sees it.
struct ConnectionCycle
{
    juce::String deviceAddress;          // connected device, empty when none
    uint32_t deviceSession = 0;          // session of the Announce that connected it
    juce::String selectedName;           // the device choice acted on; empty is automatic
    uint32_t seenSelectionGeneration = 0;
    uint32_t connectTimeMs = 0;
    uint32_t lastAckMs = 0;
    uint32_t lastAudioMs = 0;
    uint32_t lastBroadcastMs = 0;
    uint32_t lastClaimMs = 0;
    uint32_t lastRescanMs = 0;
    bool acked = false;
    bool streaming = false;
    bool decoderPrimed = false;
    uint32_t expectedSequence = 0;
    bool lastActive = false;
    std::array<uint8_t, wire::receiveBufferSize> packetBuffer {};
    std::array<int16_t, 1920> decodeBuffer {};

    // The Return direction's decoder, owned by the thread for its whole life; null when sending.
    OpusDecoder* opusDecoder = nullptr;

    // Values of the current loop turn.
    uint32_t nowMs = 0;
    bool activeSnapshot = false;

    // OPUS_RESET_STATE on the decoder; nothing when there is none.
    void resetDecoder() noexcept;
};
