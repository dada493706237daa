#include "PcmRecorder.h"

#include "wire/WireFormat.h"

bool PcmRecorder::openWav (const std::string& path)
{
    return wav.open (path, wire::sampleRate, 1);
}

int64_t PcmRecorder::take (uint32_t session, uint32_t sequence, const uint8_t* samples, int bytes)
{
    int64_t gap = 0;
    if (haveExpected && session == expectedSession)
        gap = static_cast<int32_t> (sequence - expectedSequence);

    // A late packet must not pull the expectation back, or every packet after it would count
    // as a gap too.
    if (gap >= 0)
    {
        expectedSequence = sequence + 1;
        expectedSession = session;
        haveExpected = true;
    }

    ++packetCount;
    if (gap != 0)
        ++gapCount;

    if (wav.isOpen() && ! wav.append (samples, static_cast<size_t> (bytes)))
    {
        wavError = true;
        wav.close();
    }
    return gap;
}
