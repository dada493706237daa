/*
 * Reads and writes WAV files byte by byte in little-endian order, whatever the machine's own byte
 * order. read walks the RIFF chunks after the 12-byte header and keeps the last valid "fmt " chunk
 * before the first "data" chunk. It then converts the interleaved frames into one float vector per
 * channel. writeFloat builds the 44-byte header and the interleaved samples in memory and writes
 * them in one call.
 */
#include "WavFile.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace wav
{
namespace
{
constexpr uint16_t formatPcm = 1;
constexpr uint16_t formatFloat = 3;
constexpr uint16_t formatExtensible = 0xFFFE;

uint16_t u16 (const uint8_t* p) { return static_cast<uint16_t> (p[0] | (p[1] << 8)); }

uint32_t u32 (const uint8_t* p)
{
    return static_cast<uint32_t> (p[0]) | (static_cast<uint32_t> (p[1]) << 8)
         | (static_cast<uint32_t> (p[2]) << 16) | (static_cast<uint32_t> (p[3]) << 24);
}

void put16 (std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back (static_cast<uint8_t> (v));
    out.push_back (static_cast<uint8_t> (v >> 8));
}

void put32 (std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back (static_cast<uint8_t> (v >> (8 * i)));
}

void putTag (std::vector<uint8_t>& out, const char* tag)
{
    out.insert (out.end(), tag, tag + 4);
}
} // namespace

ReadResult read (const std::string& path)
{
    ReadResult result;
    std::ifstream in (path, std::ios::binary);
    if (! in)
    {
        result.error = "cannot open " + path;
        return result;
    }
    const std::vector<uint8_t> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

    // Only the two tags are checked; the RIFF size field at offset 4 is never read.
    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
    {
        result.error = path + " is not a RIFF WAVE file";
        return result;
    }

    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    bool haveFormat = false;
    const uint8_t* data = nullptr;
    size_t dataBytes = 0;

    for (size_t pos = 12; pos + 8 <= bytes.size();)
    {
        const uint8_t* chunk = bytes.data() + pos;
        const size_t size = u32 (chunk + 4);
        // These are the bytes left after this chunk's 8-byte header. A declared size beyond them
        // is clamped for "data" and makes a "fmt " chunk be ignored.
        const size_t available = bytes.size() - pos - 8;
        const uint8_t* body = chunk + 8;

        if (std::memcmp (chunk, "fmt ", 4) == 0 && size >= 16 && size <= available)
        {
            format = u16 (body);
            channels = u16 (body + 2);
            rate = u32 (body + 4);
            bits = u16 (body + 14);
            // The extensible format keeps the real format code at the start of its sub-format.
            if (format == formatExtensible && size >= 26)
                format = u16 (body + 24);
            haveFormat = true;
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            data = body;
            dataBytes = size <= available ? size : available; // a cut-off file keeps what it has
            break;
        }

        // An odd size skips its pad byte too, so a "LIST" chunk of size 3 advances pos by 12.
        pos += 8 + size + (size & 1); // chunks are padded to an even size
    }

    if (! haveFormat || data == nullptr)
    {
        result.error = path + " has no format or no data chunk";
        return result;
    }
    const bool pcm16 = format == formatPcm && bits == 16;
    const bool float32 = format == formatFloat && bits == 32;
    if (channels == 0 || rate == 0 || ! (pcm16 || float32))
    {
        result.error = path + " holds neither 16-bit PCM nor 32-bit float samples";
        return result;
    }

    const size_t bytesPerSample = bits / 8;
    // A trailing partial frame is dropped: 10 bytes of 16-bit stereo make 2 frames.
    const size_t frames = dataBytes / (bytesPerSample * channels);
    result.audio.sampleRate = rate;
    result.audio.channels.assign (channels, std::vector<float> (frames));

    for (size_t f = 0; f < frames; ++f)
    {
        for (size_t c = 0; c < channels; ++c)
        {
            const uint8_t* p = data + (f * channels + c) * bytesPerSample;
            float value;
            if (pcm16)
            {
                // Reading as int16_t maps 0x8000 to -32768, so the value reaches -1.0 exactly,
                // while 32767 gives just under 1.
                value = static_cast<float> (static_cast<int16_t> (u16 (p))) / 32768.0f;
            }
            else
            {
                const uint32_t raw = u32 (p);
                // memcpy carries the bits over unchanged, so subnormals and -0 come through as
                // stored.
                std::memcpy (&value, &raw, sizeof value);
            }
            result.audio.channels[c][f] = value;
        }
    }
    return result;
}

bool writeFloat (const std::string& path, const Audio& audio)
{
    const size_t channels = audio.channels.size();
    const size_t frames = audio.frames();
    // Only mono and stereo are written. A rate that is 0, negative or NaN is refused.
    if (channels == 0 || channels > 2 || ! (audio.sampleRate > 0.0))
        return false;
    for (const auto& channel : audio.channels)
        if (channel.size() != frames)
            return false;

    const auto dataBytes = static_cast<uint32_t> (frames * channels * 4);
    // The rate is truncated to whole hertz, since that is what the header field holds.
    const auto rate = static_cast<uint32_t> (audio.sampleRate);
    std::vector<uint8_t> out;
    out.reserve (44 + dataBytes);
    putTag (out, "RIFF");
    // The RIFF size counts everything after its own field: 36 header bytes plus the data.
    put32 (out, 36 + dataBytes);
    putTag (out, "WAVE");
    putTag (out, "fmt ");
    put32 (out, 16);
    put16 (out, formatFloat);
    put16 (out, static_cast<uint16_t> (channels));
    put32 (out, rate);
    // These are the byte rate and the block align. Stereo at 44100 Hz gives 352800 bytes per
    // second and 8 bytes per frame.
    put32 (out, rate * static_cast<uint32_t> (channels) * 4);
    put16 (out, static_cast<uint16_t> (channels * 4));
    put16 (out, 32);
    putTag (out, "data");
    put32 (out, dataBytes);
    for (size_t f = 0; f < frames; ++f)
        for (size_t c = 0; c < channels; ++c)
        {
            uint32_t raw;
            std::memcpy (&raw, &audio.channels[c][f], sizeof raw);
            put32 (out, raw);
        }

    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file.write (reinterpret_cast<const char*> (out.data()), static_cast<std::streamsize> (out.size()));
    // The stream's state after the write reports both a failure to open and a failed write.
    return static_cast<bool> (file);
}
} // namespace wav
