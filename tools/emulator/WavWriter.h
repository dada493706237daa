#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// A 16-bit PCM WAV file that is valid after every append, so that a run that is killed still
// leaves a readable recording.
class WavWriter
{
public:
    static constexpr int headerSize = 44;

    WavWriter() = default;
    ~WavWriter();
    WavWriter (const WavWriter&) = delete;
    WavWriter& operator= (const WavWriter&) = delete;

    bool open (const std::string& path, uint32_t sampleRate, uint16_t channels);

    // Appends little-endian 16-bit samples, as they arrive on the wire. False when the file
    // cannot take them (a write error, or the 4 GiB limit of the format).
    bool append (const uint8_t* samples, size_t bytes);

    void close();

    bool isOpen() const noexcept { return file != nullptr; }
    uint32_t dataBytes() const noexcept { return written; }

    static void writeHeader (uint8_t* out, uint32_t sampleRate, uint16_t channels, uint32_t dataBytes);

private:
    bool rewriteHeader();

    std::FILE* file = nullptr;
    uint32_t rate = 0;
    uint16_t channelCount = 0;
    uint32_t written = 0;
};
