/*
 * Checks the demo's log reading and verdicts against hand-made input: key=value lines with quoted
 * and percent-escaped values, per-plug-in connection timelines built from device-side lines,
 * whether a recorded tone arrived as it was sent, and picking named counters out of a counter
 * line. Two helpers turn texts into parsed lines and build sine buffers with leading silence.
 */
#include "DemoFindings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Parses the texts in the order written, which is the order a timeline sees them.
std::vector<demo::LogLine> linesOf (std::initializer_list<const char*> texts)
{
    std::vector<demo::LogLine> lines;
    for (const auto* t : texts)
        lines.push_back (demo::parseLogLine (t));
    return lines;
}

// Silent frames come first and the sine starts at phase zero after them; 24000 silent frames at 48
// kHz put the onset at 0.5 s.
std::vector<float> sine (double hz, double peak, double rate, size_t frames, size_t silentFrames = 0)
{
    std::vector<float> s (silentFrames + frames, 0.0f);
    for (size_t i = 0; i < frames; ++i)
        s[silentFrames + i] = (float) (peak * std::sin (2.0 * M_PI * hz * (double) i / rate));
    return s;
}
} // namespace

TEST (DemoFindings, ReadsBothKindsOfLine)
{
    // Quoted values keep their spaces and the | sign, with escaped quotes unescaped.
    const auto host = demo::parseLogLine (R"(window when=picture read=1 status="Connected | A \"b\"" counters="TX 3" plugin=2)");
    EXPECT_EQ (host.word, "window");
    EXPECT_EQ (host.get ("status"), "Connected | A \"b\"");
    EXPECT_EQ (host.get ("counters"), "TX 3");
    EXPECT_EQ (host.number ("plugin"), 2.0);

    // %20 in a value decodes to a space; number() gives nothing for a value that is not numeric.
    const auto device = demo::parseLogLine ("announce to=10.200.0.1:4000 name=Studio%2000 session=7 at=1500");
    EXPECT_EQ (device.get ("name"), "Studio 00");
    EXPECT_EQ (device.number ("at"), 1500.0);
    EXPECT_FALSE (device.number ("name").has_value());
}

// Both plug-ins talk from one address; only the port of each one's main socket tells them
// apart, and the Discover copies from their other sockets get answers too.
TEST (DemoFindings, TellsThePluginsApartByTheirMainSocket)
{
    // Send's timeline follows port 5000 and Return's port 6000; the announce to 5001 at 100 is not
    // counted, so Send is discovered at 101, and Return's reply at 131 carries flags 32770 (32768
    // + 2), the busy answer, so Return connects at 1131.
    const auto lines = linesOf ({
        "announce to=10.200.0.1:5001 name=D session=1 at=100",  // Send's interface socket
        "announce to=10.200.0.1:5000 name=D session=1 at=101",  // Send's main socket
        "announce to=10.200.0.1:6000 name=D session=1 at=120",  // Return's main socket
        "claim from=10.200.0.1:6000 session=9 flags=2 at=130",
        "claimreply to=10.200.0.1:6000 session=9 flags=32770 port=45678 at=131", // busy
        "claim from=10.200.0.1:5000 session=8 flags=1 at=140",
        "claimreply to=10.200.0.1:5000 session=8 flags=1 port=45678 at=141",
        "pcm from=10.200.0.1:5000 session=8 seq=0 bytes=1372 gap=0 at=160",
        "claim from=10.200.0.1:6000 session=9 flags=2 at=1130",
        "claimreply to=10.200.0.1:6000 session=9 flags=2 port=45678 at=1131",
        "opus to=10.200.0.1:6000 seq=0 bytes=300 at=1132",
    });

    const auto send = demo::timelineOf (lines, demo::Direction::send);
    EXPECT_EQ (send.discovered, 101.0);
    EXPECT_EQ (send.claimed, 140.0);
    EXPECT_EQ (send.connected, 141.0);
    EXPECT_EQ (send.firstPacket, 160.0);

    const auto ret = demo::timelineOf (lines, demo::Direction::ret);
    EXPECT_EQ (ret.discovered, 120.0);
    EXPECT_EQ (ret.claimed, 130.0);
    EXPECT_EQ (ret.connected, 1131.0); // not the busy answer
    EXPECT_EQ (ret.firstPacket, 1132.0);

    // A lone announce with no claim from that port leaves even discovery unset.
    const auto nobody = demo::timelineOf (linesOf ({ "announce to=10.200.0.1:5000 name=D session=1 at=1" }),
                                          demo::Direction::send);
    EXPECT_FALSE (nobody.discovered.has_value());
}

TEST (DemoFindings, ATonePassesOnlyWhenItArrivedAsSent)
{
    const double rate = 48000.0;
    const double peak = std::pow (10.0, -12.0 / 20.0);
    // The onset comes from firstAbove at 0.001, so leading silence is skipped; the tone must be
    // 440 Hz at -12 dBFS, and a 10 Hz shift, a halved peak (about -6 dB) or only 30000 frames
    // (0.625 s) each fail.
    const struct
    {
        const char* what;
        std::vector<float> samples;
        bool passes;
    } cases[] = {
        { "as sent, after silence", sine (440.0, peak, rate, 96000, 24000), true },
        { "another frequency", sine (450.0, peak, rate, 96000), false },
        { "6 dB low", sine (440.0, peak / 2.0, rate, 96000), false },
        { "too short", sine (440.0, peak, rate, 30000), false },
        { "silence", std::vector<float> (96000, 0.0f), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto from = demo::firstAbove (c.samples, 0.001f);
        EXPECT_EQ (demo::sameTone (demo::measureTone (c.samples, rate, from), 440.0, -12.0), c.passes);
    }
}

TEST (DemoFindings, PicksCountersOutOfTheCounterLine)
{
    // Trim holds the largest 32-bit unsigned value, which must come back whole.
    const std::string line = "TX 0   RX 188   Lost 2   Drop 13   Under 0   Trim 4294967295   IO 0";
    EXPECT_EQ (demo::counterValue (line, "RX"), 188ul);
    EXPECT_EQ (demo::counterValue (line, "Drop"), 13ul);
    EXPECT_EQ (demo::counterValue (line, "Trim"), 4294967295ul);
    // An absent name, a non-numeric value or an empty line gives nothing rather than zero.
    EXPECT_FALSE (demo::counterValue (line, "Late").has_value());
    EXPECT_FALSE (demo::counterValue ("TX x", "TX").has_value());
    EXPECT_FALSE (demo::counterValue ("", "TX").has_value());
}
