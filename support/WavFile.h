#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Just enough WAV for the end-to-end tests, without the framework: reading what the console host
// writes (32-bit IEEE float) and what the device emulator records (16-bit PCM), and writing a
// float input file whose samples the host must hand back unchanged.
namespace wav
{
struct Audio
{
    double sampleRate = 0.0;
    std::vector<std::vector<float>> channels; // one vector per channel, all of one length

    size_t frames() const { return channels.empty() ? 0 : channels.front().size(); }
};

struct ReadResult
{
    Audio audio;
    std::string error; // empty when the file was read
};

// Reads 16-bit PCM (samples scaled by 1/32768) and 32-bit float (taken as stored), in the plain
// and in the extensible format. Chunks other than "fmt " and "data" are skipped.
ReadResult read (const std::string& path);

// Writes 32-bit float samples as they are. False when the file cannot be written or the
// channels differ in length.
bool writeFloat (const std::string& path, const Audio& audio);
} // namespace wav
