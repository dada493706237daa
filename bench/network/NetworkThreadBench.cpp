// What each instance's network thread costs, next to its floor measured in the same window: a
// bare thread that waits 2 ms per turn on one socket (and, beside a streaming Return, also
// decodes 50 Opus packets a second). CPU time is each thread's own (its CPU-time clock), over a
// window of wall-clock time, in percent of one core.
//
// Instances are real processors, each with an audio thread of its own that calls processBlock in
// real time (512 frames at 48 kHz). Three scenes:
//   searching   one Return and one Send, no device
//   streaming   one Return and one Send, the device emulator answering and streaming; also the
//               time from instantiation to the first Discover and from Announce to connected
//   crowd       16 Returns and 16 Sends in one process with the emulator (one of each streams,
//               the others find the direction in use); also the memory per instance
//
// Everything here opens sockets, so it runs only inside the test network. The window lasts
// FARROW_BENCH_WINDOW_S seconds (default 5).

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "ChildProcess.h"
#include "Probes.h"
#include "TestNetwork.h"
#include "processor/BridgeProcessor.h"

#include <opus.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#ifndef FARROW_EMULATOR_PATH
 #error "FARROW_EMULATOR_PATH must name the device emulator"
#endif

namespace
{
constexpr double hostRate = 48000.0;
constexpr int blockSize = 512;

double windowSeconds()
{
    const char* text = std::getenv ("FARROW_BENCH_WINDOW_S");
    const double value = text != nullptr ? std::atof (text) : 0.0;
    return value > 0.0 ? value : 5.0;
}

double monotonicSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_MONOTONIC, &ts);
    return static_cast<double> (ts.tv_sec) + static_cast<double> (ts.tv_nsec) * 1e-9;
}

// The CPU time a thread of this process has used so far, in seconds.
double threadCpuSeconds (pthread_t thread)
{
    clockid_t clock {};
    timespec ts {};
    if (pthread_getcpuclockid (thread, &clock) != 0 || clock_gettime (clock, &ts) != 0)
        return 0.0;
    return static_cast<double> (ts.tv_sec) + static_cast<double> (ts.tv_nsec) * 1e-9;
}

long residentKilobytes()
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::atol (line.c_str() + 6);
    return 0;
}

// One plug-in instance as a host runs it: the processor, prepared at 48 kHz, and an audio
// thread that hands it a block every 512 / 48,000 s (a tone on the input, which Send streams).
class Instance
{
public:
    explicit Instance (bool isSend)
    {
        createdAtMs = monotonicMs();
        processor = std::make_unique<BridgeProcessor> (isSend);
        processor->prepareToPlay (hostRate, blockSize);
        audio = std::thread ([this] { runAudio(); });
    }

    ~Instance()
    {
        stop.store (true);
        audio.join();
        processor->releaseResources();
    }

    pthread_t networkThread() const { return (pthread_t) processor->transport.getThreadId(); }
    uint32_t sessionId() { return TransportProbe::network (processor->transport).sessionId; }
    bool isConnected() { return processor->transport.audioSide().isConnected(); }
    TrafficCounts counters() { return processor->transport.messageSide().readCounters(); }

    uint32_t createdAtMs = 0;

private:
    void runAudio()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto period = std::chrono::nanoseconds (static_cast<int64_t> (1e9 * blockSize / hostRate));
        auto deadline = std::chrono::steady_clock::now();
        double angle = 0.0;

        while (! stop.load())
        {
            for (int j = 0; j < blockSize; ++j, angle += 2.0 * 3.141592653589793 * 440.0 / hostRate)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, j, static_cast<float> (0.25 * std::sin (angle)));

            processor->processBlock (buffer, midi);
            deadline += period;
            std::this_thread::sleep_until (deadline);
        }
    }

    std::unique_ptr<BridgeProcessor> processor;
    std::atomic<bool> stop { false };
    std::thread audio;
};

// 50 Opus packets, one second of a 1 kHz tone at -12 dBFS, 48 kHz stereo, 128 kb/s: what the
// device emulator streams.
std::vector<std::vector<unsigned char>> encodedSecond()
{
    int error = OPUS_OK;
    auto* encoder = opus_encoder_create (48000, 2, OPUS_APPLICATION_AUDIO, &error);
    opus_encoder_ctl (encoder, OPUS_SET_BITRATE (128000));

    std::vector<std::vector<unsigned char>> packets;
    std::vector<opus_int16> pcm (1920);
    const double amplitude = 32767.0 * std::pow (10.0, -12.0 / 20.0);
    long frame = 0;

    for (int p = 0; p < 50; ++p)
    {
        for (int i = 0; i < 960; ++i, ++frame)
            pcm[(size_t) (2 * i)] = pcm[(size_t) (2 * i + 1)] =
                static_cast<opus_int16> (amplitude * std::sin (2.0 * 3.141592653589793 * 1000.0 * frame / 48000.0));

        std::vector<unsigned char> packet (512);
        const int bytes = opus_encode (encoder, pcm.data(), 960, packet.data(), (opus_int32) packet.size());
        packet.resize ((size_t) std::max (bytes, 0));
        packets.push_back (packet);
    }

    opus_encoder_destroy (encoder);
    return packets;
}

// The floor: a thread that does nothing but wait up to 2 ms per turn for one socket to become
// readable; with packets, it also decodes one of them every 20 ms, as a streaming Return does.
class FloorThread
{
public:
    explicit FloorThread (const std::vector<std::vector<unsigned char>>* packetsToDecode = nullptr)
        : packets (packetsToDecode)
    {
        started = std::thread ([this] { run(); });
        // Wait until the thread runs, so its CPU clock can be read.
        while (! running.load())
            std::this_thread::yield();
    }

    ~FloorThread()
    {
        stop.store (true);
        started.join();
    }

    pthread_t thread() { return started.native_handle(); }

private:
    void run()
    {
        juce::DatagramSocket socket (true);
        socket.bindToPort (0);

        OpusDecoder* decoder = nullptr;
        std::vector<opus_int16> pcm (1920);
        if (packets != nullptr)
        {
            int error = OPUS_OK;
            decoder = opus_decoder_create (48000, 2, &error);
        }

        uint32_t lastDecodeMs = juce::Time::getMillisecondCounter();
        size_t next = 0;
        running.store (true);

        while (! stop.load (std::memory_order_relaxed))
        {
            socket.waitUntilReady (true, 2);

            if (decoder == nullptr)
                continue;

            const auto nowMs = juce::Time::getMillisecondCounter();
            if (nowMs - lastDecodeMs >= 20)
            {
                lastDecodeMs += 20;
                const auto& packet = (*packets)[next++ % packets->size()];
                const int frames = opus_decode (decoder, packet.data(), (opus_int32) packet.size(), pcm.data(), 960, 0);
                benchmark::DoNotOptimize (frames);
            }
        }

        if (decoder != nullptr)
            opus_decoder_destroy (decoder);
    }

    const std::vector<std::vector<unsigned char>>* packets;
    std::atomic<bool> stop { false };
    std::atomic<bool> running { false };
    std::thread started;
};

// Percent of one core that each thread used over one window of wall-clock time.
std::vector<double> cpuPercent (const std::vector<pthread_t>& threads, double seconds)
{
    std::vector<double> before;
    for (auto t : threads)
        before.push_back (threadCpuSeconds (t));
    const auto start = monotonicSeconds();

    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));

    const auto wall = monotonicSeconds() - start;
    std::vector<double> percent;
    for (size_t i = 0; i < threads.size(); ++i)
        percent.push_back (100.0 * (threadCpuSeconds (threads[i]) - before[i]) / wall);
    return percent;
}

double mean (const std::vector<double>& values, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i)
        sum += values[i];
    return count > 0 ? sum / static_cast<double> (count) : 0.0;
}

// The device emulator in the device side of the test network; its lines are kept as they come.
class Emulator
{
public:
    Emulator()
    {
        const auto failure = child.start (
            { { "ip", "netns", "exec", testnet::deviceNamespace(), FARROW_EMULATOR_PATH }, true, true, {} },
            { [this] (const std::string& line, uint32_t) {
                 const std::lock_guard<std::mutex> hold (mutex);
                 lines.push_back (line);
             },
              [] (const char*, size_t) {},
              {} });
        ready = failure.empty() && waitForLine ("ready ", 5000).has_value();
    }

    ~Emulator()
    {
        child.writeLine ("quit");
        child.waitForExit (1000);
    }

    // The first line that begins with prefix and holds every given field, within timeoutMs.
    std::optional<std::string> waitForLine (const std::string& prefix, int timeoutMs,
                                            const std::vector<std::string>& fields = {})
    {
        const auto until = monotonicSeconds() + timeoutMs / 1000.0;
        while (monotonicSeconds() < until)
        {
            {
                const std::lock_guard<std::mutex> hold (mutex);
                for (const auto& line : lines)
                    if (line.rfind (prefix, 0) == 0
                        && std::all_of (fields.begin(), fields.end(),
                                        [&line] (const auto& f) { return line.find (" " + f + " ") != std::string::npos; }))
                        return line;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return std::nullopt;
    }

    std::vector<std::string> allLines()
    {
        const std::lock_guard<std::mutex> hold (mutex);
        return lines;
    }

    bool ready = false;

private:
    std::mutex mutex;
    std::vector<std::string> lines;
    ChildProcess child;
};

std::string field (const std::string& line, const std::string& key)
{
    const auto at = line.find (" " + key + "=");
    if (at == std::string::npos)
        return {};
    const auto begin = at + key.size() + 2;
    return line.substr (begin, line.find (' ', begin) - begin);
}

std::string portOf (const std::string& endpoint)
{
    return endpoint.substr (endpoint.rfind (':') + 1);
}

// Waits until every instance shows Connected; false when that takes longer than timeoutMs.
bool waitConnected (std::vector<std::unique_ptr<Instance>>& instances, int timeoutMs)
{
    const auto until = monotonicSeconds() + timeoutMs / 1000.0;
    while (monotonicSeconds() < until)
    {
        if (std::all_of (instances.begin(), instances.end(), [] (auto& i) { return i->isConnected(); }))
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return false;
}

void searching (benchmark::State& state)
{
    for (auto _ : state)
    {
        Instance ret (false), send (true);
        FloorThread floorA, floorB;
        std::this_thread::sleep_for (std::chrono::milliseconds (500));

        const auto cpu = cpuPercent ({ ret.networkThread(), send.networkThread(), floorA.thread(), floorB.thread() },
                                     windowSeconds());
        state.counters["return_cpu_pct"] = cpu[0];
        state.counters["send_cpu_pct"] = cpu[1];
        state.counters["floor_cpu_pct"] = mean (cpu, 2, 2);
    }
}

void streaming (benchmark::State& state)
{
    const auto packets = encodedSecond();

    for (auto _ : state)
    {
        Emulator device;
        if (! device.ready)
        {
            state.SkipWithError ("the device emulator did not start");
            return;
        }

        std::vector<std::unique_ptr<Instance>> instances;
        instances.push_back (std::make_unique<Instance> (false));

        // Announce to connected, from the emulator's line (it dates its own sends) to the moment
        // the processor shows Connected.
        std::optional<uint32_t> connectedAtMs;
        while (! connectedAtMs && monotonicMs() - instances[0]->createdAtMs < 5000)
        {
            if (instances[0]->isConnected())
                connectedAtMs = monotonicMs();
            else
                std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
        instances.push_back (std::make_unique<Instance> (true));

        if (! connectedAtMs || ! waitConnected (instances, 5000))
        {
            state.SkipWithError ("the instances did not connect");
            return;
        }

        const auto session = std::to_string (instances[0]->sessionId());
        const auto discover = device.waitForLine ("discover ", 1000, { "session=" + session });
        std::map<std::string, bool> ports; // the Return instance's sockets, from its Discovers
        for (const auto& line : device.allLines())
            if (line.rfind ("discover ", 0) == 0 && field (line, "session") == session)
                ports[portOf (field (line, "from"))] = true;
        std::optional<uint32_t> announceAtMs;
        for (const auto& line : device.allLines())
            if (line.rfind ("announce ", 0) == 0 && ports.count (portOf (field (line, "to"))) != 0)
            {
                announceAtMs = (uint32_t) std::stoul (field (line + " ", "at"));
                break;
            }

        // The stream settles (priming, the first claims) before the window opens.
        std::this_thread::sleep_for (std::chrono::milliseconds (1500));
        FloorThread floorReturn (&packets), floorSend;
        std::this_thread::sleep_for (std::chrono::milliseconds (200));

        const auto rxBefore = instances[0]->counters().rxPackets;
        const auto cpu = cpuPercent ({ instances[0]->networkThread(), instances[1]->networkThread(),
                                       floorReturn.thread(), floorSend.thread() },
                                     windowSeconds());
        const auto received = instances[0]->counters().rxPackets - rxBefore;

        if (received < windowSeconds() * 40.0)
            state.SkipWithError ("Return did not receive the stream");

        state.counters["return_cpu_pct"] = cpu[0];
        state.counters["send_cpu_pct"] = cpu[1];
        state.counters["floor_decoding_cpu_pct"] = cpu[2];
        state.counters["floor_cpu_pct"] = cpu[3];
        if (discover)
            state.counters["first_discover_ms"] = (double) ((uint32_t) std::stoul (field (*discover + " ", "at"))
                                                            - instances[0]->createdAtMs);
        if (announceAtMs)
            state.counters["announce_to_connected_ms"] = (double) (*connectedAtMs - *announceAtMs);
    }
}

void crowd (benchmark::State& state)
{
    const auto perDirection = static_cast<size_t> (state.range (0));
    const auto packets = encodedSecond();

    for (auto _ : state)
    {
        Emulator device;
        if (! device.ready)
        {
            state.SkipWithError ("the device emulator did not start");
            return;
        }

        const auto residentBefore = residentKilobytes();
        std::vector<std::unique_ptr<Instance>> instances;
        for (size_t i = 0; i < perDirection; ++i)
        {
            instances.push_back (std::make_unique<Instance> (false));
            instances.push_back (std::make_unique<Instance> (true));
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (2000));
        const auto residentAfter = residentKilobytes();

        // As many floor threads as network threads; one decodes, as one Return streams.
        std::vector<std::unique_ptr<FloorThread>> floors;
        floors.push_back (std::make_unique<FloorThread> (&packets));
        while (floors.size() < instances.size())
            floors.push_back (std::make_unique<FloorThread>());
        std::this_thread::sleep_for (std::chrono::milliseconds (200));

        std::vector<pthread_t> threads;
        for (auto& i : instances)
            threads.push_back (i->networkThread());
        for (auto& f : floors)
            threads.push_back (f->thread());

        const auto cpu = cpuPercent (threads, windowSeconds());
        const auto n = instances.size();

        size_t streamingReturns = 0;
        for (size_t i = 0; i < n; i += 2)
            streamingReturns += instances[i]->counters().rxPackets > 0 ? 1 : 0;
        if (streamingReturns != 1)
            state.SkipWithError ("not exactly one Return streamed");

        state.counters["instance_cpu_pct"] = mean (cpu, 0, n);
        state.counters["floor_cpu_pct"] = mean (cpu, n, n);
        state.counters["total_cpu_pct"] = mean (cpu, 0, n) * (double) n;
        state.counters["floor_total_cpu_pct"] = mean (cpu, n, n) * (double) n;
        state.counters["memory_per_instance_kb"] = (double) (residentAfter - residentBefore) / (double) n;
    }
}
} // namespace

BENCHMARK (searching)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
BENCHMARK (streaming)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
BENCHMARK (crowd)->ArgName ("perDirection")->Arg (16)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
