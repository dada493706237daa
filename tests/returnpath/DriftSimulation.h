#pragma once

#include <cstdint>
#include <limits>

// Farrow Return's playback ring run as a closed loop in simulated time. A device whose clock is
// off by some ppm stores one decoded 20 ms frame per period, as the network thread does; a host
// asks for blocks at its own rate and, per block, runs what the audio thread runs: the restart
// check, the drift control, then one interpolated frame per output sample. Packet arrivals and
// block starts are taken in time order, computed in whole numbers so that no rounding reorders
// them; a packet due at the very instant a block starts arrives first. There are no threads,
// sockets or clocks: a run is a pure function of its setup.
namespace driftSimulation
{
constexpr int deviceRate = 48000;

// Something going wrong for a while: the window starts when the device's packet firstPacket is
// due and lasts `packets` frame periods of the device.
struct Trouble
{
    enum class Kind
    {
        none,
        lateBurst,    // the frames due in the window arrive all at once, just before the next one
        deviceSilent, // the device sends nothing in the window, then carries on from its end
        hostStall,    // the host asks for no block in the window, then carries on from its end
    };

    Kind kind = Kind::none;
    uint32_t firstPacket = 0;
    uint32_t packets = 0;
};

struct Setup
{
    int devicePpm = 0; // positive: the device's clock runs fast, so frames come early
    int hostRate = 48000;
    int blockSize = 512;
    int seconds = 600;
    Trouble trouble {};
};

// What a run is judged against: the fill band (samples, both ends included) and the time from
// which the steady figures are taken.
struct Observation
{
    uint32_t bandLow = 0;
    uint32_t bandHigh = 0;
    double from = 0.0; // s
};

struct Result
{
    double clockRatio = 0.0; // the step at which the host takes frames as fast as the device makes them
    double primedAt = -1.0;  // s, start of the block in which the reader first played
    double lastOutOfBand = -1.0; // s, start of the last block after priming that saw a fill outside the band

    // Fills the drift control saw at block starts, from Observation::from on.
    uint32_t minFill = std::numeric_limits<uint32_t>::max();
    uint32_t maxFill = 0;
    // After priming: the least left in the ring once a block's reads were done.
    uint32_t minFillAfterBlock = std::numeric_limits<uint32_t>::max();

    double meanStep = 0.0; // per output sample, from Observation::from on
    float minStep = std::numeric_limits<float>::max(); // over every block of the run
    float maxStep = 0.0f;

    uint32_t underruns = 0;
    uint32_t trims = 0;
    uint32_t refusedFrames = 0; // writes a full ring turned away; each asks for a restart
};

Result run (const Setup& setup, const Observation& observation);

// The step that matches the device: deviceRate (1 + ppm) / hostRate.
double clockRatio (int devicePpm, int hostRate);
} // namespace driftSimulation
