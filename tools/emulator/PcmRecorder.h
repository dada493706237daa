#pragma once

#include "WavWriter.h"

#include <cstdint>
#include <string>

// Follows the PcmAudio stream that a Send plug-in delivers: packet count, sequence gaps and,
// when asked, the samples in a WAV file (48 kHz mono 16-bit).
class PcmRecorder
{
public:
    bool openWav (const std::string& path);

    // Takes one valid PcmAudio packet. Returns its gap: sequence - expected as a signed 32-bit
    // difference, 0 for the first packet of a session; a negative gap is a late or repeated
    // packet. The samples are recorded in arrival order whatever the gap.
    int64_t take (uint32_t session, uint32_t sequence, const uint8_t* samples, int bytes);

    uint64_t packets() const noexcept { return packetCount; }
    uint64_t gaps() const noexcept { return gapCount; } // packets whose gap was not 0
    bool wavFailed() const noexcept { return wavError; }

private:
    WavWriter wav;
    bool wavError = false;
    bool haveExpected = false;
    uint32_t expectedSession = 0;
    uint32_t expectedSequence = 0;
    uint64_t packetCount = 0;
    uint64_t gapCount = 0;
};
