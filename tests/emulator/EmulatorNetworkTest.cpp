// The running device emulator, seen from the host side of the test network through plain UDP
// sockets: what it answers, what it streams and what it records.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "DeviceEmulator.h"
#include "DevicePackets.h"
#include "TestNetwork.h"
#include "wire/WireFormat.h"

#include <opus.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// One datagram as the plug-in socket received it, with its sender. parsePacket fills header and
// valid. header means something only when valid is true, but invalid datagrams are still kept so
// tests can inspect their bytes and source port.
struct Datagram
{
    Bytes bytes;
    std::string fromAddress;
    int fromPort = 0;
    PacketHeader header;
    bool valid = false;
};

// One socket of a plug-in, as the host side of the test network sees it.
class PlugInSocket
{
public:
    PlugInSocket()
    {
        fd = socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt (fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl (INADDR_ANY);
        // A failed bind is recorded as a nonfatal failure, and construction continues with
        // whatever port getsockname reports.
        EXPECT_EQ (bind (fd, reinterpret_cast<sockaddr*> (&local), sizeof local), 0);
        socklen_t size = sizeof local;
        getsockname (fd, reinterpret_cast<sockaddr*> (&local), &size);
        boundPort = ntohs (local.sin_port);
    }

    ~PlugInSocket() { close (fd); }

    // The address must be dotted IPv4 text for inet_pton. The whole datagram is expected to go out
    // in one sendto, so the returned count must equal bytes.size().
    void sendTo (const Bytes& bytes, const std::string& address, int port) const
    {
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons (static_cast<uint16_t> (port));
        inet_pton (AF_INET, address.c_str(), &to.sin_addr);
        EXPECT_EQ (sendto (fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*> (&to), sizeof to),
                   static_cast<ssize_t> (bytes.size()));
    }

    // Waits at most timeoutMs for one datagram and returns nullopt on timeout or on a receive
    // error. A timeout of 0 only checks what is already queued, which the tests use to drain
    // sockets. The 2048-byte buffer is shrunk to the received length.
    std::optional<Datagram> receive (int timeoutMs) const
    {
        pollfd p { fd, POLLIN, 0 };
        if (poll (&p, 1, timeoutMs) != 1)
            return std::nullopt;

        Datagram d;
        d.bytes.resize (2048);
        sockaddr_in from {};
        socklen_t size = sizeof from;
        const auto n = recvfrom (fd, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<sockaddr*> (&from), &size);
        if (n < 0)
            return std::nullopt;
        d.bytes.resize (static_cast<size_t> (n));
        char text[INET_ADDRSTRLEN] {};
        inet_ntop (AF_INET, &from.sin_addr, text, sizeof text);
        d.fromAddress = text;
        d.fromPort = ntohs (from.sin_port);
        // parsePacket sees at most wire::receiveBufferSize bytes, so a longer datagram is judged
        // as if cut to that size. The datagram is returned whether or not it parses.
        d.valid = parsePacket (d.bytes.data(), std::min (static_cast<int> (n), wire::receiveBufferSize), d.header);
        return d;
    }

    // The next valid packet of that type; anything else that arrives meanwhile is passed over.
    std::optional<Datagram> receiveType (PacketType type, int timeoutMs) const
    {
        // One deadline covers every read, so a stream of other packets cannot stretch the wait.
        // Each receive gets only the time left. For example, with a 2000 ms timeout and 1500 ms
        // already spent skipping audio, the next read waits at most 500 ms.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        for (;;)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return std::nullopt;
            auto d = receive (static_cast<int> (left));
            if (! d)
                return std::nullopt;
            if (d->valid && d->header.type == static_cast<uint8_t> (type))
                return d;
        }
    }

    // Built from the test network's host address plus the bound port, in the "address:port" form
    // that the emulator's "from" and "to" event fields are compared against.
    std::string endpoint() const { return testnet::hostAddress() + ":" + std::to_string (boundPort); }

private:
    int fd = -1;
    int boundPort = 0;
};

// Builds the header followed by the payload. The header's payload length is the payload size cast
// to uint16_t, and the sequence and timestamp default to 0.
Bytes packet (PacketType type, uint16_t flags, uint32_t session, uint32_t sequence = 0,
              uint32_t timestampMs = 0, const Bytes& payload = {})
{
    Bytes b (wire::headerSize + payload.size());
    writePacketHeader (b.data(), type, flags, session, sequence, timestampMs, static_cast<uint16_t> (payload.size()));
    std::copy (payload.begin(), payload.end(), b.begin() + wire::headerSize);
    return b;
}

// Two lowercase digits per byte, high nibble first. For example, { 0x0A, 0xFF } gives "0aff". This
// matches the emulator's "hex" event field.
std::string hexOf (const Bytes& bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string s;
    for (const auto b : bytes)
    {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// A waitFor predicate that matches events whose text under key equals value exactly. Both strings
// are captured by value, so the predicate outlives its arguments.
std::function<bool (const EmulatorEvent&)> field (const std::string& key, const std::string& value)
{
    return [key, value] (const EmulatorEvent& e) { return e.text (key) == value; };
}

// Level of one frequency in one channel of interleaved stereo, as a sine's peak amplitude.
double toneAmplitude (const std::vector<int16_t>& stereo, int channel, double hz)
{
    // Correlates the channel with a cosine and a sine at hz, assuming 48 kHz. Scaling the
    // magnitude by 2/frames turns it into peak amplitude: a sine of peak A at exactly hz, over
    // whole cycles, sums to about A·frames/2, so the result is about A.
    const size_t frames = stereo.size() / 2;
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < frames; ++i)
    {
        const double phase = 2.0 * M_PI * hz * static_cast<double> (i) / 48000.0;
        re += stereo[2 * i + static_cast<size_t> (channel)] * std::cos (phase);
        im += stereo[2 * i + static_cast<size_t> (channel)] * std::sin (phase);
    }
    return 2.0 * std::sqrt (re * re + im * im) / static_cast<double> (frames);
}

// SetUp calls testnet::requireTestNetwork before each test. device holds the emulator's address on
// the test network and is read when the fixture is constructed.
class EmulatorOverTheNetwork : public ::testing::Test
{
protected:
    void SetUp() override { testnet::requireTestNetwork(); }

    const std::string device = testnet::deviceAddress();
};
} // namespace

TEST_F (EmulatorOverTheNetwork, DiscoverIsAnsweredFromTheControlPortWithEveryName)
{
    // --extra-names 2 alongside the main name is why three Announces are expected below.
    DeviceEmulator emulator ({ "--session", "4660", "--extra-names", "2" });
    PlugInSocket plugIn;

    // The emulator's discover event must echo exactly these bytes as hex and report 0x01020304 as
    // its session.
    const auto discover = packet (PacketType::Discover, 0, 0x01020304, 0, 0x0A0B0C0D);
    // Sent as a broadcast, so the emulator must pick up broadcast traffic on the control port.
    plugIn.sendTo (discover, "255.255.255.255", wire::controlPort);

    const auto seen = emulator.waitFor ("discover");
    ASSERT_TRUE (seen);
    EXPECT_EQ (seen->text ("hex"), hexOf (discover));
    EXPECT_EQ (seen->text ("from"), plugIn.endpoint());
    EXPECT_EQ (seen->number ("session"), 0x01020304u);

    // The expected Announce payloads in arrival order. Each payload is the bare name with no
    // terminator, because it is compared as everything after the header.
    const char* names[] = { "Studio-00A1F3", "Extra-000001", "Extra-000002" };
    std::set<uint32_t> sessions;
    for (const char* name : names)
    {
        SCOPED_TRACE (name);
        const auto d = plugIn.receive (2000);
        ASSERT_TRUE (d);
        ASSERT_TRUE (d->valid);
        EXPECT_EQ (d->fromAddress, device);
        EXPECT_EQ (d->fromPort, wire::controlPort);
        EXPECT_EQ (d->header.type, static_cast<uint8_t> (PacketType::Announce));
        EXPECT_EQ (std::string (d->bytes.begin() + wire::headerSize, d->bytes.end()), name);
        // Collected in a set: 4660 must be among the sessions, and a size of 3 means no two
        // announcements shared one.
        sessions.insert (d->header.session);

        const auto announced = emulator.waitFor ("announce", field ("name", name));
        ASSERT_TRUE (announced);
        EXPECT_EQ (announced->text ("to"), plugIn.endpoint());
        EXPECT_EQ (announced->number ("session"), d->header.session);
    }
    EXPECT_EQ (sessions.count (4660), 1u);
    EXPECT_EQ (sessions.size(), 3u) << "each announced device has a session of its own";

    // With announcing off, the next Discover goes to the device directly rather than by broadcast.
    // It must still produce a discover event but no reply within 200 ms.
    emulator.command ("announce off");
    ASSERT_TRUE (emulator.waitFor ("command", field ("name", "announce")));
    plugIn.sendTo (discover, device, wire::controlPort);
    EXPECT_TRUE (emulator.waitFor ("discover")) << "a Discover is still reported";
    EXPECT_FALSE (plugIn.receive (200)) << "but not answered";
}

TEST_F (EmulatorOverTheNetwork, ClaimsAreGrantedToOneSessionAndBusyForAnother)
{
    DeviceEmulator emulator ({ "--session", "77" });
    PlugInSocket first, second;

    // Sends a Claim whose flags carry the direction (1 for send, 2 for return in this test) and
    // waits for the next ClaimReply, skipping anything else.
    const auto claim = [this] (const PlugInSocket& s, uint32_t session, uint16_t direction)
    {
        s.sendTo (packet (PacketType::Claim, direction, session), device, wire::controlPort);
        return s.receiveType (PacketType::ClaimReply, 2000);
    };

    struct Step
    {
        const char* what;
        const PlugInSocket& socket;
        uint32_t session;
        uint16_t direction;
        uint16_t replyFlags;
    };
    // The steps run in order against one emulator and build on each other. A reply's flags equal
    // the claimed direction when granted, and the direction with 0x8000 set when refused. Once
    // session 1001 holds direction 2, session 1002 gets 0x8002 for it, yet 1002 is still granted
    // direction 1, and 1001 can claim direction 2 again.
    const Step steps[] = {
        { "first claims the return direction", first, 1001, 2, 2 },
        { "second is refused it", second, 1002, 2, 0x8002 },
        { "second may have the send direction", second, 1002, 1, 1 },
        { "first keeps claiming", first, 1001, 2, 2 },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        const auto reply = claim (s.socket, s.session, s.direction);
        ASSERT_TRUE (reply);
        EXPECT_EQ (reply->fromAddress, device);
        EXPECT_EQ (reply->fromPort, wire::controlPort);
        EXPECT_EQ (reply->header.session, s.session);
        EXPECT_EQ (reply->header.flags, s.replyFlags);

        // Each step expects a claim event carrying the exact datagram, followed by a claimreply
        // event addressed to the claiming socket.
        const auto seen = emulator.waitFor ("claim");
        ASSERT_TRUE (seen);
        EXPECT_EQ (seen->text ("hex"), hexOf (packet (PacketType::Claim, s.direction, s.session)));
        EXPECT_EQ (seen->number ("flags"), s.direction);
        const auto answered = emulator.waitFor ("claimreply");
        ASSERT_TRUE (answered);
        EXPECT_EQ (answered->number ("flags"), s.replyFlags);
        EXPECT_EQ (answered->text ("to"), s.socket.endpoint());
    }

    // With busy on, even the holder of direction 2 is answered with 0x8002.
    emulator.command ("busy on");
    ASSERT_TRUE (emulator.waitFor ("command", field ("name", "busy")));
    const auto busy = claim (first, 1001, 2);
    ASSERT_TRUE (busy);
    EXPECT_EQ (busy->header.flags, 0x8002);
}

TEST_F (EmulatorOverTheNetwork, EventsAreDatedWhenTheyHappenNotWhenTheyAreRead)
{
    // Timing tests compare these dates, so a device that was not scheduled for a while must
    // still date a datagram by its arrival, and its answer by when it went out.
    DeviceEmulator emulator ({});
    // The process id must be positive, because kill with 0 or a negative id would signal a whole
    // process group.
    ASSERT_GT (emulator.processId(), 0);
    PlugInSocket plugIn;

    // SIGSTOP freezes the emulator, so the Claim sits unread in its socket for 300 ms. The
    // differences below are taken as int32_t, so an event dated before the reference time shows up
    // as negative.
    ASSERT_EQ (kill (emulator.processId(), SIGSTOP), 0);
    const auto sentMs = monotonicMs();
    plugIn.sendTo (packet (PacketType::Claim, 1, 5), device, wire::controlPort);
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    const auto continuedMs = monotonicMs();
    ASSERT_EQ (kill (emulator.processId(), SIGCONT), 0);

    const auto claim = emulator.waitFor ("claim");
    const auto reply = emulator.waitFor ("claimreply");
    ASSERT_TRUE (claim && reply);
    EXPECT_LE (static_cast<int32_t> (claim->atMs - sentMs), 50) << "the claim is dated on arrival";
    EXPECT_GE (static_cast<int32_t> (claim->atMs - sentMs), 0);
    EXPECT_GE (static_cast<int32_t> (reply->atMs - continuedMs), 0) << "the reply when it was sent";
}

TEST_F (EmulatorOverTheNetwork, ReplyScenariosSpoilTheClaimReply)
{
    struct Case
    {
        std::vector<std::string> arguments;
        bool answered;
        int fromPort;
        uint32_t session;
    };
    // Each case starts a fresh emulator. --silent must give no ClaimReply. The other cases must
    // give a ClaimReply whose source port or session is altered. With --reply-session-xor 255,
    // session 1001 (0x3E9) becomes 0x316, which is 790.
    const Case cases[] = {
        { { "--silent" }, false, 0, 0 },
        { { "--reply-port", "45679" }, true, wire::audioPort, 1001 },
        { { "--reply-port", "45680" }, true, 45680, 1001 },
        { { "--reply-session-xor", "255" }, true, wire::controlPort, 1001 ^ 255 },
    };
    for (const auto& c : cases)
    {
        // Labels each case by its first argument, so every argument list needs at least one entry.
        SCOPED_TRACE (c.arguments[0]);
        DeviceEmulator emulator (c.arguments);
        PlugInSocket plugIn;
        plugIn.sendTo (packet (PacketType::Claim, wire::directionSend, 1001), device, wire::controlPort);

        ASSERT_TRUE (emulator.waitFor ("claim")) << "every claim is reported";
        // The unanswered case only has to show that nothing arrives, so it waits 300 ms instead of
        // 2 s.
        const auto reply = plugIn.receiveType (PacketType::ClaimReply, c.answered ? 2000 : 300);
        ASSERT_EQ (reply.has_value(), c.answered);
        if (c.answered)
        {
            EXPECT_EQ (reply->fromPort, c.fromPort);
            EXPECT_EQ (reply->header.session, c.session);
            EXPECT_EQ (reply->header.flags, wire::directionSend);
        }
    }
}

TEST_F (EmulatorOverTheNetwork, ReturnClaimerReceivesTheToneAndASendClaimerNothing)
{
    // --first-sequence 100 sets the first Opus sequence expected below. The checks expect 1000 Hz
    // on the left channel and the requested 2000 Hz on the right.
    DeviceEmulator emulator ({ "--session", "99", "--first-sequence", "100", "--tone-right-hz", "2000" });
    PlugInSocket returnSide, sendSide;

    // The send claimer goes first. Only the return claimer may then receive audio.
    sendSide.sendTo (packet (PacketType::Claim, wire::directionSend, 2001), device, wire::controlPort);
    ASSERT_TRUE (sendSide.receiveType (PacketType::ClaimReply, 2000));
    returnSide.sendTo (packet (PacketType::Claim, wire::directionReturn, 2002), device, wire::controlPort);
    ASSERT_TRUE (returnSide.receiveType (PacketType::ClaimReply, 2000));

    int error = 0;
    // The decoder runs at 48 kHz stereo, matching the rate toneAmplitude assumes.
    auto* decoder = opus_decoder_create (48000, 2, &error);
    ASSERT_EQ (error, OPUS_OK);

    std::vector<int16_t> tail; // the decoded audio once the codec has settled
    // Room for 6 × 960 stereo frames, 120 ms at 48 kHz, which is the longest frame Opus can
    // return. Each packet must decode to exactly 960 frames (20 ms).
    std::vector<int16_t> frame (960 * 2 * 6);
    // Twelve packets, sequences 100 to 111. The first four are dropped from the analysis while the
    // decoder settles. That leaves 8 × 960 = 7680 frames, which hold whole cycles of both tones
    // (160 of 1000 Hz, 320 of 2000 Hz), so little leaks between frequencies.
    for (uint32_t expected = 100; expected < 112; ++expected)
    {
        SCOPED_TRACE (expected);
        const auto d = returnSide.receiveType (PacketType::OpusAudio, 2000);
        ASSERT_TRUE (d);
        EXPECT_EQ (d->fromAddress, device);
        EXPECT_EQ (d->fromPort, wire::audioPort);
        EXPECT_EQ (d->header.session, 99u);
        EXPECT_EQ (d->header.sequence, expected);
        EXPECT_LE (d->header.payloadLength, 512);

        const int frames = opus_decode (decoder, d->bytes.data() + wire::headerSize, d->header.payloadLength,
                                        frame.data(), 960 * 6, 0);
        ASSERT_EQ (frames, 960);
        if (expected >= 104)
            tail.insert (tail.end(), frame.begin(), frame.begin() + 960 * 2);
    }
    opus_decoder_destroy (decoder);

    // -12 dBFS as a peak is 32767 × 10^-0.6, about 8231. Each tone must lie within 15% of that
    // (about 1235), and each channel's other tone must stay below 5% (about 412).
    const double minus12dBFS = 32767.0 * std::pow (10.0, -12.0 / 20.0);
    EXPECT_NEAR (toneAmplitude (tail, 0, 1000.0), minus12dBFS, minus12dBFS * 0.15);
    EXPECT_NEAR (toneAmplitude (tail, 1, 2000.0), minus12dBFS, minus12dBFS * 0.15);
    EXPECT_LT (toneAmplitude (tail, 0, 2000.0), minus12dBFS * 0.05);
    EXPECT_LT (toneAmplitude (tail, 1, 1000.0), minus12dBFS * 0.05);

    // A 50 ms look at the send side is enough here, because by now the return side has already
    // received twelve packets.
    EXPECT_FALSE (sendSide.receiveType (PacketType::OpusAudio, 50));
    const auto sent = emulator.waitFor ("opus", field ("seq", "100"));
    ASSERT_TRUE (sent);
    EXPECT_EQ (sent->text ("to"), returnSide.endpoint());
}

TEST_F (EmulatorOverTheNetwork, DropOptionsLeaveHolesThatTheEventsName)
{
    // The expected list has sequences 1, 3 and 7 missing. The emulator must name exactly those in
    // opus-drop events.
    DeviceEmulator emulator ({ "--drop-every", "4", "--drop-seq", "1" });
    PlugInSocket plugIn;
    plugIn.sendTo (packet (PacketType::Claim, wire::directionReturn, 3001), device, wire::controlPort);

    std::vector<uint32_t> received;
    // Reads until a sequence of 9 or more arrives, with each read allowed up to 2 s.
    while (received.empty() || received.back() < 9)
    {
        const auto d = plugIn.receiveType (PacketType::OpusAudio, 2000);
        ASSERT_TRUE (d);
        received.push_back (d->header.sequence);
    }
    EXPECT_EQ (received, (std::vector<uint32_t> { 0, 2, 4, 5, 6, 8, 9 }));

    for (const char* seq : { "1", "3", "7" })
        EXPECT_TRUE (emulator.waitFor ("opus-drop", field ("seq", seq), 500)) << seq;
    // With a zero timeout this only inspects events already recorded: sequence 2 arrived, so no
    // drop event may name it.
    EXPECT_FALSE (emulator.waitFor ("opus-drop", field ("seq", "2"), 0));
}

TEST_F (EmulatorOverTheNetwork, PcmAudioIsRecordedWithItsGaps)
{
    // The process id in the name keeps concurrent runs from sharing one WAV file.
    const auto wav = ::testing::TempDir() + "emulator_pcm_" + std::to_string (getpid()) + ".wav";
    DeviceEmulator emulator ({ "--wav", wav });
    PlugInSocket plugIn;

    struct Sent
    {
        uint32_t sequence;
        int gap;
    };
    // The expected gaps fit seq − (highest earlier seq + 1). For 13 after 11 that is 13 − 12 = 1,
    // for 12 after 13 it is 12 − 14 = −2, and for 14 it is 14 − 14 = 0. Two of the gaps are
    // nonzero, which matches the stats check.
    const Sent sent[] = { { 10, 0 }, { 11, 0 }, { 13, 1 }, { 12, -2 }, { 14, 0 } };
    Bytes recording;
    for (const auto& s : sent)
    {
        Bytes samples (wire::pcmPayloadSize);
        // Byte i of each payload is (seq + i) mod 256, so payloads differ. recording concatenates
        // them in send order, which means the WAV must hold them in arrival order, not sorted by
        // sequence.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<uint8_t> (s.sequence + i);
        recording.insert (recording.end(), samples.begin(), samples.end());
        plugIn.sendTo (packet (PacketType::PcmAudio, 0, 5, s.sequence, 0, samples), device, wire::audioPort);

        const auto seen = emulator.waitFor ("pcm");
        ASSERT_TRUE (seen);
        EXPECT_EQ (seen->number ("seq"), s.sequence);
        EXPECT_EQ (seen->text ("gap"), std::to_string (s.gap));
        // 1372 is the whole datagram, header plus wire::pcmPayloadSize. A payload two bytes
        // shorter is reported below as 1370.
        EXPECT_EQ (seen->number ("bytes"), 1372u);
        EXPECT_EQ (seen->text ("from"), plugIn.endpoint());
    }

    // One sample short: not PcmAudio at all.
    plugIn.sendTo (packet (PacketType::PcmAudio, 0, 5, 15, 0, Bytes (wire::pcmPayloadSize - 2)), device, wire::audioPort);
    const auto invalid = emulator.waitFor ("invalid");
    ASSERT_TRUE (invalid);
    EXPECT_EQ (invalid->number ("bytes"), 1370u);
    EXPECT_EQ (invalid->number ("port"), 45679u);

    // quit must make the emulator report a stats event within 2 s. Only the five valid PCM
    // datagrams count toward it.
    emulator.command ("quit");
    const auto stats = emulator.waitFor ("stats", {}, 2000);
    ASSERT_TRUE (stats);
    EXPECT_EQ (stats->number ("pcm"), 5u);
    EXPECT_EQ (stats->number ("gaps"), 2u);

    // The file is read as a canonical 44-byte WAV header followed by raw data. Offset 22 holds the
    // channel count, 24 the sample rate and 40 the data size. The 1370-byte datagram must not
    // appear in the file.
    std::ifstream in (wav, std::ios::binary);
    const Bytes file ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    ASSERT_EQ (file.size(), 44 + recording.size());
    EXPECT_EQ (wire::getU32 (file.data() + 24), 48000u);
    EXPECT_EQ (wire::getU16 (file.data() + 22), 1u);
    EXPECT_EQ (wire::getU32 (file.data() + 40), recording.size());
    EXPECT_TRUE (std::equal (recording.begin(), recording.end(), file.begin() + 44));
    std::remove (wav.c_str());
}

TEST_F (EmulatorOverTheNetwork, MalformedDatagramsAreReportedAndCanBeSentOnRequest)
{
    DeviceEmulator emulator ({});
    PlugInSocket plugIn;

    // Every kind of bad datagram, on both ports; the emulator reports each and carries on.
    uint8_t buffer[device::packetBufferSize];
    std::vector<Bytes> bad;
    // buildMalformed writes one variant into buffer and returns its length. Each variant carries
    // session 1234.
    for (uint32_t v = 0; v < device::malformedVariants; ++v)
        bad.emplace_back (buffer, buffer + device::buildMalformed (buffer, v, 1234));
    bad.push_back (Bytes (1500, 0xFF));
    // Only this last entry parses. The emulator must report it as ignored, not invalid.
    bad.push_back (packet (PacketType::Announce, 0, 5, 0, 0, Bytes { 'x' })); // valid, but not for the device

    // Everything is sent before anything is checked. The loop below expects each port's events to
    // appear in send order, matched against bad[i].size().
    for (const int port : { wire::controlPort, wire::audioPort })
        for (const auto& b : bad)
            plugIn.sendTo (b, device, port);

    for (const int port : { wire::controlPort, wire::audioPort })
        for (size_t i = 0; i < bad.size(); ++i)
        {
            SCOPED_TRACE (std::to_string (port) + " #" + std::to_string (i));
            const bool isValid = i + 1 == bad.size();
            const auto seen = emulator.waitFor (isValid ? "ignored" : "invalid", field ("port", std::to_string (port)), 2000);
            ASSERT_TRUE (seen);
            EXPECT_EQ (seen->number ("bytes"), bad[i].size());
        }

    // A valid Discover after all the bad input must still be answered.
    plugIn.sendTo (packet (PacketType::Discover, 0, 9), device, wire::controlPort);
    ASSERT_TRUE (plugIn.receiveType (PacketType::Announce, 2000)) << "still answering";

    // garbage 3 must send three unparsable datagrams from each of the two ports. The loop drains
    // until 300 ms pass with nothing arriving.
    emulator.command ("garbage 3");
    ASSERT_TRUE (emulator.waitFor ("command", field ("name", "garbage")));
    std::multiset<int> fromPorts;
    while (auto d = plugIn.receive (300))
    {
        EXPECT_FALSE (d->valid) << hexOf (d->bytes);
        fromPorts.insert (d->fromPort);
    }
    EXPECT_EQ (fromPorts.count (wire::controlPort), 3u);
    EXPECT_EQ (fromPorts.count (wire::audioPort), 3u);
}

TEST_F (EmulatorOverTheNetwork, AFloodReachesEverySocketThatDiscoveredOrClaimedLately)
{
    DeviceEmulator emulator ({});
    PlugInSocket mainSocket, interfaceSocket, bystander;
    // One socket claims, one only discovers, and the bystander sends nothing, so it must never be
    // flooded.
    mainSocket.sendTo (packet (PacketType::Claim, wire::directionSend, 77), device, wire::controlPort);
    interfaceSocket.sendTo (packet (PacketType::Discover, 0, 77), device, wire::controlPort);
    ASSERT_TRUE (emulator.waitFor ("claimreply"));
    ASSERT_TRUE (emulator.waitFor ("announce"));
    // Drains the claim reply and the Announce with zero-timeout reads. Because || short-circuits,
    // interfaceSocket is read only once mainSocket is empty, and the loop ends when both are.
    while (mainSocket.receive (0) || interfaceSocket.receive (0))
    {
    }

    emulator.command ("flood 2000");
    const auto started = emulator.waitFor ("command", field ("name", "flood"));
    ASSERT_TRUE (started);
    EXPECT_EQ (started->number ("value"), 2000u);

    // Bursts of 20 every 10 ms to each of the two; nothing to a socket that said nothing.
    for (const auto* target : { &mainSocket, &interfaceSocket })
    {
        std::set<int> fromPorts;
        int received = 0;
        // 100 datagrams per target, each within 1 s. Both of the device's source ports must appear
        // among them.
        for (; received < 100; ++received)
        {
            const auto d = target->receive (1000);
            ASSERT_TRUE (d) << "after " << received;
            EXPECT_EQ (d->fromAddress, device);
            fromPorts.insert (d->fromPort);
        }
        EXPECT_EQ (fromPorts, (std::set<int> { wire::controlPort, wire::audioPort }));
        const auto burst = emulator.waitFor ("flood", field ("to", target->endpoint()));
        ASSERT_TRUE (burst);
        EXPECT_EQ (burst->number ("count"), 20u);
        EXPECT_EQ (burst->number ("failed"), 0u);
    }
    EXPECT_FALSE (bystander.receive (0));

    // After flood 0, the drain waits 50 ms per round so bursts still in flight arrive. The events
    // are then cleared, so any flood event seen afterwards comes after the stop.
    emulator.command ("flood 0");
    ASSERT_TRUE (emulator.waitFor ("command", field ("value", "0")));
    while (mainSocket.receive (50) || interfaceSocket.receive (0))
    {
    }
    emulator.clearEvents();
    EXPECT_FALSE (mainSocket.receive (100));
    EXPECT_TRUE (emulator.events ("flood").empty());
}

TEST_F (EmulatorOverTheNetwork, RestartAndSessionCommandsChangeTheDevice)
{
    DeviceEmulator emulator ({ "--session", "500" });
    PlugInSocket first, second;
    // Sends a Discover from first and returns the announced session. It returns 0 when no Announce
    // arrives, which none of the checks accept.
    const auto announcedSession = [this, &first]
    {
        first.sendTo (packet (PacketType::Discover, 0, 9), device, wire::controlPort);
        const auto d = first.receiveType (PacketType::Announce, 2000);
        return d ? d->header.session : 0u;
    };

    first.sendTo (packet (PacketType::Claim, wire::directionReturn, 1001), device, wire::controlPort);
    ASSERT_TRUE (first.receiveType (PacketType::ClaimReply, 2000));
    // The return claim must switch the stream on before the session is changed.
    ASSERT_TRUE (emulator.waitFor ("stream", field ("state", "on")));

    emulator.command ("session 600");
    ASSERT_TRUE (emulator.waitFor ("command", field ("name", "session")));
    EXPECT_EQ (announcedSession(), 600u);
    const auto opus = first.receiveType (PacketType::OpusAudio, 2000);
    ASSERT_TRUE (opus);
    EXPECT_EQ (opus->header.session, 600u) << "the stream carries the new session too";

    // restart must report a fresh session that is neither 600 nor 0, and must switch the stream
    // off.
    emulator.command ("restart");
    const auto restarted = emulator.waitFor ("command", field ("name", "restart"));
    ASSERT_TRUE (restarted);
    const auto session = static_cast<uint32_t> (restarted->number ("session"));
    EXPECT_NE (session, 600u);
    EXPECT_NE (session, 0u);
    EXPECT_TRUE (emulator.waitFor ("stream", field ("state", "off")));
    EXPECT_EQ (announcedSession(), session);

    // The restarted device has forgotten who held the return direction.
    second.sendTo (packet (PacketType::Claim, wire::directionReturn, 1002), device, wire::controlPort);
    const auto reply = second.receiveType (PacketType::ClaimReply, 2000);
    ASSERT_TRUE (reply);
    // Flags equal to directionReturn mean granted, even though first held that direction before
    // the restart.
    EXPECT_EQ (reply->header.flags, wire::directionReturn);
    const auto first_ = second.receiveType (PacketType::OpusAudio, 2000);
    ASSERT_TRUE (first_);
    EXPECT_EQ (first_->header.sequence, 0u) << "the sequence starts again";
}

namespace
{
// Constructing the emulator with --reorder-every 1 is expected to fail fatally inside the
// constructor. It lives in its own function because the statement passed to EXPECT_FATAL_FAILURE
// cannot use local variables or the fixture.
void startWithABadOption()
{
    const DeviceEmulator emulator (std::vector<std::string> { "--reorder-every", "1" });
}
} // namespace

TEST_F (EmulatorOverTheNetwork, AStartThatFailsFailsTheTestAtOnceWithTheReason)
{
    const auto started = std::chrono::steady_clock::now();
    // Passes only if a fatal failure whose message contains this text occurs. The elapsed-time
    // check then requires the failure to come within 4 s.
    EXPECT_FATAL_FAILURE (startWithABadOption(), "--reorder-every takes 0 (off)");
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (4)) << "no wait for the 5 s limit";
}
