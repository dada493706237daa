#pragma once

#include <cstdint>

// The send resampler's state for code that runs it without a processor (the processor carries
// these members itself): a resampler from hostRate to the stream's 48 kHz, not yet primed.
struct ResamplerState
{
    explicit ResamplerState (double hostRate) : rateRatio (hostRate / 48000.0) {}

    bool resamplerPrimed = false;
    float prevIn = 0.0f;
    uint64_t inSampleCount = 0;
    double nextOutTime = 0.0;
    double rateRatio;
};
