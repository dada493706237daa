/*
 * Writes a 44-byte PCM WAV header followed by raw sample bytes. The header is rewritten with the
 * current data length and flushed after open and after every append, so the file is complete at
 * each step. open resets the counters and must succeed before append does anything.
 */
#include "WavWriter.h"

#include "wire/WireFormat.h"

#include <cstring>

WavWriter::~WavWriter()
{
    close();
}

void WavWriter::writeHeader (uint8_t* out, uint32_t sampleRate, uint16_t channels, uint32_t dataBytes)
{
    const auto blockAlign = static_cast<uint16_t> (channels * 2);
    std::memcpy (out + 0, "RIFF", 4);
    // The RIFF size counts everything after its own first 8 bytes, which is the 36 remaining
    // header bytes plus the data.
    wire::putU32 (out + 4, 36 + dataBytes);
    std::memcpy (out + 8, "WAVE", 4);
    std::memcpy (out + 12, "fmt ", 4);
    wire::putU32 (out + 16, 16);
    wire::putU16 (out + 20, 1); // PCM
    wire::putU16 (out + 22, channels);
    wire::putU32 (out + 24, sampleRate);
    // The byte rate, for example 48000 Hz stereo at 2 bytes per sample, is 48000 * 4 = 192000.
    wire::putU32 (out + 28, sampleRate * blockAlign);
    wire::putU16 (out + 32, blockAlign);
    wire::putU16 (out + 34, 16);
    std::memcpy (out + 36, "data", 4);
    wire::putU32 (out + 40, dataBytes);
}

bool WavWriter::open (const std::string& path, uint32_t sampleRate, uint16_t channels)
{
    close();
    file = std::fopen (path.c_str(), "wb");
    if (file == nullptr)
        return false;
    rate = sampleRate;
    channelCount = channels;
    written = 0;
    return rewriteHeader();
}

bool WavWriter::append (const uint8_t* samples, size_t bytes)
{
    if (file == nullptr)
        return false;
    // This keeps 36 + written within 32 bits, so the RIFF size field cannot wrap.
    if (bytes > 0xFFFFFFFFull - 36 - written)
        return false;
    // rewriteHeader leaves the file position at byte 44, so the seek to the end is needed before
    // the new samples are written.
    if (std::fseek (file, 0, SEEK_END) != 0 || std::fwrite (samples, 1, bytes, file) != bytes)
        return false;
    written += static_cast<uint32_t> (bytes);
    return rewriteHeader();
}

bool WavWriter::rewriteHeader()
{
    uint8_t header[headerSize];
    writeHeader (header, rate, channelCount, written);
    return std::fseek (file, 0, SEEK_SET) == 0 && std::fwrite (header, 1, headerSize, file) == headerSize
        && std::fflush (file) == 0;
}

void WavWriter::close()
{
    if (file != nullptr)
    {
        std::fclose (file);
        file = nullptr;
    }
}
