#pragma once

#include "ControlResponder.h"
#include "DatagramFlood.h"
#include "EmulatorOptions.h"
#include "EventLine.h"
#include "OpusStreamer.h"
#include "PcmRecorder.h"
#include "UdpPort.h"
#include "wire/WireFormat.h"

#include <memory>
#include <string>

// The emulated network audio device: its two ports, the control answers, the PcmAudio recorder
// and the Opus return stream, driven by one poll loop together with standard input and the
// termination signals. Every event goes to standard output as one line.
class EmulatedDevice : private OpusStreamer::Sink
{
public:
    explicit EmulatedDevice (const EmulatorOptions& options);

    // Runs until `quit`, the end of standard input or a termination signal. Returns the exit
    // status.
    int run();

private:
    bool openPorts();
    void serviceStream (int64_t nowNs);
    void serviceFlood (int64_t nowNs);
    void drain (UdpPort& port);
    void onControlPacket (const PacketHeader& header, int size, const Endpoint& from);
    void onAudioPacket (const PacketHeader& header, int size, const Endpoint& from);
    void readInput();
    void execute (const std::string& line);
    void sendGarbage (uint32_t count);
    bool sendFrom (UdpPort& port, const uint8_t* data, int size, const Endpoint& to);
    // Prints the line with `at=`, the CLOCK_MONOTONIC millisecond of the event: atNs when given
    // (a datagram's arrival), otherwise now, just after what the line reports was done.
    void print (const EventLine& event, int64_t atNs = -1);

    void sendOpus (uint32_t sequence, const uint8_t* payload, int size) override;
    void droppedOpus (uint32_t sequence) override;
    void streamFailed (const std::string& what) override;

    EmulatorOptions options;
    ControlResponder control;
    OpusStreamer streamer;
    PcmRecorder recorder;
    DatagramFlood flood;

    UdpPort controlPort, audioPort;
    std::unique_ptr<UdpPort> otherReplyPort; // only when --reply-port names a third port
    UdpPort* replyPort = &controlPort;

    bool audioOn = true;
    bool quitting = false;
    bool outputGone = false;
    bool inputOpen = true;
    std::string inputLine;

    Endpoint lastDiscoverSource, lastClaimer, streamTarget;
    uint32_t nowMs = 0;
    int64_t packetArrivalNs = 0; // of the datagram in packet

    uint64_t opusSent = 0, opusDropped = 0;
    uint8_t packet[1400] {};
};
