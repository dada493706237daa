#pragma once

#include "DeviceEmulator.h"

#include <cstdint>
#include <vector>

// What Farrow Return must have counted of the device's return stream, worked out from the
// emulator's events in the order it sent things, by the plug-in's reception rule:
//
// - A packet is heard only while the plug-in holds the direction: from a granted ClaimReply on,
//   until a busy one. Packets sent in between go to the same socket after the busy reply and
//   are ignored without a count.
// - The first packet heard after a start, a busy reply or a pause of the stream is taken
//   whatever its sequence number. (Every pause in these runs lasts far longer than the 500 ms
//   after which the plug-in takes the stream up afresh.)
// - After that, a packet whose number lies ahead of the next expected one (in wrapping
//   arithmetic) is taken, and the numbers it skips count as lost, with a decoded stand-in made
//   up for each of them, at most 15 in a row. A packet that is not ahead (a repeat, or one that
//   arrives after its successor) is ignored: a late one was already counted as lost when its
//   successor skipped it.
//
// So a drop counts as lost only once a later packet reveals it, and a late packet counts as lost
// and never as received.
struct StreamAccount
{
    uint32_t sent = 0;         // "opus" events, duplicates included
    uint32_t deviceDrops = 0;  // "opus-drop" events
    uint32_t taken = 0;        // what "RX" must show
    uint32_t lost = 0;         // what "Lost" must show
    uint32_t repeats = 0;      // ignored: the number was taken before
    uint32_t late = 0;         // ignored: came after its successor
    uint32_t unheard = 0;      // sent while the plug-in did not hold the direction
    uint32_t concealed = 0;    // frames made up for lost packets
    uint32_t longestGap = 0;   // most numbers skipped at once

    // The device's own hiccups: the longest time between two packets it sent or dropped while
    // streaming, and how many such times exceeded stallMs. Past that the reader, which holds
    // about 308 ms, may run dry through no fault of the plug-in's.
    static constexpr uint32_t stallMs = 250;
    uint32_t longestSendPauseMs = 0;
    uint32_t sendStalls = 0;
};

StreamAccount accountFor (const std::vector<EmulatorEvent>& events);
