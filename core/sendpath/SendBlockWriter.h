#pragma once

#include "sendpath/TxQueue.h"

#include <cstdint>
#include <cstring>

namespace sendBlockWriter
{
// One 48 kHz sample as a signed 16-bit value. Full scale is asymmetric (+1 gives 32767, -1 gives
// -32768), the value is truncated toward zero, and infinities and NaN give 0. The non-finite test
// looks at the exponent bits so that no compiler setting can fold it away.
inline int16_t toPcm16 (float x) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));

    if ((bits & 0x7F800000u) == 0x7F800000u)
        return 0;

    auto v = x * 32768.0f;

    if (v >= 32767.0f)
        v = 32767.0f;

    if (v < -32768.0f)
        v = -32768.0f;

    return static_cast<int16_t> (v);
}

// Appends one sample to the block being collected. The sample that completes the block hands it
// with captureTimeMs to push and starts a new one, whether or not the queue took it.
template <typename Push>
void append (int16_t (&frame)[TxBlock::samples], uint64_t& framePos, float x, uint32_t captureTimeMs,
             Push&& push) noexcept
{
    frame[framePos] = toPcm16 (x);

    if (++framePos == TxBlock::samples)
    {
        push (frame, captureTimeMs);
        framePos = 0;
    }
}
} // namespace sendBlockWriter
