#pragma once

#include <cstdint>

// A continuous stereo sine tone, rendered block after block without a phase jump.
class TestTone
{
public:
    TestTone (double leftHz, double rightHz, double dbfs, double sampleRate);

    // Writes frames interleaved stereo frames (left, right, ...).
    void render (int16_t* interleaved, int frames) noexcept;

    int16_t peak() const noexcept { return amplitude; }

private:
    double leftStep, rightStep;   // phase advance per frame, in cycles
    double leftPhase = 0.0, rightPhase = 0.0;
    int16_t amplitude;
};
