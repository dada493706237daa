// Writes the seed corpora of the fuzz targets: valid packets, announcement sequences, Opus
// streams, saved states and whole component states that take the fuzzer deep at once, and a few
// of each kind of damage.
//   fuzz_seed_generator <corpus folder>
// The output is deterministic; the folder's per-target subfolders are written over.

#include "formats/AnnounceInput.h"
#include "formats/PacketInput.h"
#include "formats/ReceptionInput.h"
#include "formats/StateInput.h"

#include "wire/WireFormat.h"

#include "ComponentStates.h"

#include <opus.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The corpus folder from the command line; main sets it before any seed function runs, and every
// write joins its target subfolder to it.
fs::path root;
// Counts the files written, for the summary main prints at the end.
int written = 0;

// Writes one seed to root/target/name, replacing any file already there. The run stops with status
// 1 at the first file that cannot be written; files written before it stay.
void write (const std::string& target, const std::string& name, const Bytes& input)
{
    const auto folder = root / target;
    // Does nothing when the folder already exists, so each target's many seeds share one folder.
    fs::create_directories (folder);
    std::ofstream out (folder / name, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (input.data()), static_cast<std::streamsize> (input.size()));
    // A stream whose open failed also fails the write, so this one check covers both the open and
    // the write.
    if (! out)
    {
        std::fprintf (stderr, "cannot write %s/%s\n", target.c_str(), name.c_str());
        std::exit (1);
    }
    ++written;
}

// The string's bytes without a terminating zero, as names and XML texts are sent.
Bytes text (const std::string& s) { return { s.begin(), s.end() }; }

// A datagram as parsePacket reads it: the header that writePacketHeader fills, with a fixed
// timestamp and the payload's size as its length, then the payload. The packet fuzzer's rule that
// the count equals headerSize plus payloadLength holds for every seed built here.
Bytes datagram (PacketType type, uint16_t flags, uint32_t session, uint32_t sequence, const Bytes& payload)
{
    Bytes d (wire::headerSize);
    writePacketHeader (d.data(), type, flags, session, sequence, 123456, static_cast<uint16_t> (payload.size()));
    d.insert (d.end(), payload.begin(), payload.end());
    return d;
}

// A 440 Hz tone, 24 kbit/s stereo (small packets make short inputs), cut into Opus packets of the given frame count.
struct ToneEncoder
{
    // Never destroyed before the end of the ToneEncoder, which releases it in its destructor.
    OpusEncoder* encoder = nullptr;
    // Carried from one next call to the following one, so consecutive packets continue the same
    // tone without a jump.
    double phase = 0.0;

    // 48 kHz stereo, general audio, at 24 kbit/s.
    ToneEncoder()
    {
        int error = 0;
        encoder = opus_encoder_create (48000, 2, OPUS_APPLICATION_AUDIO, &error);
        opus_encoder_ctl (encoder, OPUS_SET_BITRATE (24000));
    }
    ~ToneEncoder() { opus_encoder_destroy (encoder); }

    // The default of 960 frames is 20 ms at 48 kHz.
    Bytes next (int frames = 960)
    {
        // Interleaved stereo: two samples per frame.
        std::vector<int16_t> pcm (static_cast<size_t> (frames) * 2);
        for (int i = 0; i < frames; ++i)
        {
            // 8000 of the 32767 full scale is about a quarter, well inside the ±1 the reception
            // fuzzer requires of played frames.
            const auto v = static_cast<int16_t> (8000.0 * std::sin (phase));
            // 2π·440/48000 is about 0.0576 radians per frame.
            phase += 2.0 * M_PI * 440.0 / 48000.0;
            pcm[2 * size_t (i)] = pcm[2 * size_t (i) + 1] = v;
        }
        // The output buffer has room for maxOpusPayload bytes, so no packet exceeds the payload
        // limit of the reception format.
        Bytes packet (wire::maxOpusPayload);
        const auto length = opus_encode (encoder, pcm.data(), frames, packet.data(), static_cast<opus_int32> (packet.size()));
        // A length of 0 or a negative error code still leaves one byte. The reception format
        // cannot carry an empty payload: its encode writes size − 1 and its decode stops at an
        // empty one.
        packet.resize (static_cast<size_t> (std::max (length, 1)));
        return packet;
    }
};

// Each seed goes through encode, count mode 0, so the read reports the datagram's own size; the
// count seeds at the end use the other two modes.
void packetSeeds()
{
    using namespace packetInput;
    const std::string t = "packet";
    ToneEncoder tone;
    const Bytes name = text ("Farrow-00A1F3");

    // Session 0 here, which the packet fuzzer accepts only for Discover.
    write (t, "discover", encode (datagram (PacketType::Discover, 0, 0, 0, {})));
    write (t, "announce", encode (datagram (PacketType::Announce, 0, 0x5EED0001, 0, name)));
    // A name of 64 bytes, all 'A'.
    write (t, "announce-longest-name", encode (datagram (PacketType::Announce, 0, 7, 0, Bytes (64, 'A'))));
    write (t, "claim-send", encode (datagram (PacketType::Claim, wire::directionSend, 9, 0, {})));
    write (t, "claim-return", encode (datagram (PacketType::Claim, wire::directionReturn, 9, 0, {})));
    write (t, "claim-reply", encode (datagram (PacketType::ClaimReply, wire::directionReturn, 9, 0, {})));
    // The flags combine a direction with the busy bit.
    write (t, "claim-reply-busy", encode (datagram (PacketType::ClaimReply, wire::directionSend | wire::claimReplyBusy, 9, 0, {})));
    // PCM takes exactly pcmPayloadSize bytes; the packet fuzzer accepts no other length for that
    // type.
    write (t, "pcm-audio", encode (datagram (PacketType::PcmAudio, 0, 9, 42, Bytes (wire::pcmPayloadSize, 0x11))));
    write (t, "opus-audio", encode (datagram (PacketType::OpusAudio, 0, 9, 42, tone.next())));
    // An Opus payload of the largest length, every byte 0xFC.
    write (t, "opus-largest", encode (datagram (PacketType::OpusAudio, 0, 9, 42, Bytes (wire::maxOpusPayload, 0xFC))));

    auto truncated = datagram (PacketType::Announce, 0, 1, 0, name);
    // One byte short of a whole header.
    truncated.resize (wire::headerSize - 1);
    write (t, "header-cut-short", encode (truncated));
    auto wrongMagic = datagram (PacketType::Discover, 0, 0, 0, {});
    // Overwrites byte 3 of an otherwise valid Discover header.
    wrongMagic[3] = 0x32;
    write (t, "wrong-magic", encode (wrongMagic));

    // The counts a read may report beside the datagram's own size.
    const auto announce = datagram (PacketType::Announce, 0, 1, 0, name);
    // −1, as a failed read reports.
    write (t, "count-read-error", encodeWithCount (announce, -1));
    write (t, "count-short", encodeWithCount (announce, static_cast<int32_t> (announce.size()) - 1));
    write (t, "count-long", encodeWithCount (announce, static_cast<int32_t> (announce.size()) + 1));
    // A datagram as large as the receive buffer with exactly that count, so the fuzzer's block is
    // the whole buffer and no byte lies past it.
    write (t, "count-whole-buffer", encodeWithCount (Bytes (wire::receiveBufferSize, 0), wire::receiveBufferSize));
    // A count that no datagram backs, so the fuzzer hands parsePacket the receive buffer instead
    // of a block of that size.
    write (t, "count-huge", encodeWithCount (announce, 0x7FFFFFFF));
    // Mode 1 with offset byte 0xFF, which as a signed byte is −1: the same count as count-short,
    // reached through the offset mode.
    write (t, "count-offset", fuzzinput::ByteWriter().u8 (offsetSize).u8 (0xFF).append (announce).bytes());
}

// Announcements by default come from sender 0, session index 1 (0x5EED0002), with 100 ms passing
// before each; choices use index 0 throughout.
void announceSeeds()
{
    using announceInput::Step;
    const std::string t = "announce";
    auto announce = [] (const std::string& name, uint8_t sender = 0, uint8_t session = 1, uint8_t advance = 1)
    { return Step { false, sender, session, advance, text (name) }; };
    auto choose = [] (const std::string& name) { return Step { true, 0, 0, 0, text (name) }; };
    auto write1 = [&t] (const std::string& file, const std::vector<Step>& steps)
    { write (t, file, announceInput::encode (steps)); };

    write1 ("one-device", { announce ("Farrow-00A1F3") });
    write1 ("hardware-address", { announce ("Stage box-0011AABBCCDD") });
    write1 ("lower-case", { announce ("farrow-00a1f3") });
    // A name with no hexadecimal part, one with five digits and one with a character after six.
    write1 ("not-a-device", { announce ("Printer"), announce ("Farrow-00A1F"), announce ("Farrow-00A1F3G") });
    write1 ("not-utf8", { announce ("Farrow-00A1F3\xc3"), announce ("\xff-00A1F3") });
    write1 ("non-ascii", { announce ("B\xc3\xbchne \xe2\x82\xac-00A1F3") });
    write1 ("zero-byte", { announce (std::string ("Farrow\0-00A1F3", 14)) });
    // 57 + 7 makes a name of 64 bytes; 58 + 7 makes 65.
    write1 ("longest-and-too-long", { announce (std::string (57, 'x') + "-00A1F3"), announce (std::string (58, 'x') + "-00A1F3") });
    write1 ("two-devices", { announce ("Farrow-00A1F3", 0), announce ("Farrow-BEEF01", 1) });
    write1 ("moved-device", { announce ("Farrow-00A1F3", 0), announce ("Farrow-00A1F3", 3) });
    // Session 1 then 0xFFFFFFFF from one address, the second session sent twice.
    write1 ("restarted-device", { announce ("Farrow-00A1F3", 0, 1), announce ("Farrow-00A1F3", 0, 2), announce ("Farrow-00A1F3", 0, 2) });
    // Index 3 is session 0, which the Announce format marks as invalid.
    write1 ("invalid-session", { announce ("Farrow-00A1F3", 0, 3) });
    // 0 ms, then 6000 ms, then 2500 ms pass before the three steps.
    write1 ("gone-quiet", { announce ("Farrow-00A1F3", 0, 1, 0), announce ("Farrow-BEEF01", 1, 1, 3), announce ("Farrow-BEEF01", 1, 1, 2) });
    // The choice, with spaces around it and in lower case, comes before either device announces
    // itself.
    write1 ("chosen-device", { choose ("  farrow-beef01 "), announce ("Farrow-00A1F3", 0), announce ("Farrow-BEEF01", 1) });
    write1 ("choice-changes", { announce ("Farrow-00A1F3", 0), choose ("Farrow-BEEF01"), announce ("Farrow-BEEF01", 1), choose ("") });
    // 60 leading characters and the 13 of the name make 73 bytes.
    write1 ("choice-cut-at-64", { choose (std::string (60, ' ') + "Farrow-00A1F3"), choose (std::string (60, 'y') + "Farrow-00A1F3") });
    write1 ("choice-not-utf8", { choose ("Farrow-00A1F3\xe2\x82") });

    // 34 distinct names, Farrow-100000 to Farrow-100021, sent from the four addresses in turn with
    // no time passing between them.
    std::vector<Step> full;
    for (int i = 0; i < 34; ++i)
    {
        char name[32];
        std::snprintf (name, sizeof (name), "Farrow-%06X", 0x100000 + i);
        full.push_back (announce (name, static_cast<uint8_t> (i % 4), 1, 0));
    }
    write1 ("list-full", full);
}

void receptionSeeds()
{
    using namespace receptionInput;
    const std::string t = "return_reception";
    // A fresh ToneEncoder for each stream, so each one starts at phase 0; shape edits packet i
    // after its payload is set, and packets it leaves alone keep the expected sequence number.
    auto stream = [] (uint8_t hostRate, int count, auto&& shape)
    {
        ToneEncoder tone;
        Input input;
        input.hostRate = hostRate;
        for (int i = 0; i < count; ++i)
        {
            Packet p;
            p.payload = tone.next();
            shape (i, p);
            input.packets.push_back (std::move (p));
        }
        return encode (input);
    };

    // Eight packets in order, none of them played: the ring only fills.
    write (t, "tone", stream (0, 8, [] (int, Packet&) {}));
    // 16 frames prime the reader; 60, 55, 10 and 240 units of 16 frames are 20 ms at each rate.
    write (t, "tone-playing", stream (0, 24, [] (int i, Packet& p) { p.plays = i >= 16; p.playUnits = 60; }));
    write (t, "tone-playing-44k1", stream (1, 24, [] (int i, Packet& p) { p.plays = i >= 16; p.playUnits = 55; }));
    write (t, "tone-playing-8k", stream (3, 20, [] (int i, Packet& p) { p.plays = i >= 16; p.playUnits = 10; }));
    write (t, "tone-playing-384k", stream (6, 20, [] (int i, Packet& p) { p.plays = i >= 16; p.playUnits = 240; }));
    // From the second packet on, each one is 15 numbers ahead: 15 concealed frames and its own,
    // the most one packet stores. 1 + 3 × 16 = 49 frames exceeds the 34 the ring holds.
    write (t, "ring-overflows", stream (0, 4, [] (int i, Packet& p) { if (i > 0) { p.mode = ahead; p.sequenceField = 15; } }));
    write (t, "small-gap", stream (0, 4, [] (int i, Packet& p) { if (i == 2) { p.mode = ahead; p.sequenceField = 3; } }));
    // 40 numbers ahead, more than the 15 frames one packet can conceal.
    write (t, "long-gap", stream (0, 4, [] (int i, Packet& p) { if (i == 2) { p.mode = ahead; p.sequenceField = 40; } }));
    // 0xFE as a signed byte is −2, so from the third packet on each is two behind. The gap then
    // wraps to 0xFFFFFFFE, at or above lateOrRepeated, so the packet leaves no trace, and the
    // expected number, unchanged, makes the next one late as well.
    write (t, "late-and-repeated", stream (0, 5, [] (int i, Packet& p) { if (i >= 2) { p.mode = nearby; p.sequenceField = 0xFE; } }));
    // Starts at 0xFFFFFFFE, so the expected numbers that follow are 0xFFFFFFFF, 0 and 1.
    write (t, "sequence-wraps", stream (0, 4, [] (int i, Packet& p) { if (i == 0) { p.mode = absolute; p.sequenceField = 0xFFFFFFFE; } }));
    // Casting 0 to 6 gives none for the first packet, then each of the six refusals once.
    write (t, "refused", stream (0, 7, [] (int i, Packet& p) { p.refusal = static_cast<Refusal> (i); }));
    // 255 × 16 = 4080 frames are read before each packet, starting from an empty ring.
    write (t, "playing-before-priming", stream (0, 3, [] (int, Packet& p) { p.plays = true; p.playUnits = 255; }));

    ToneEncoder tone;
    Input odd;
    // Each entry gives, in order: sequence mode, sequence field, plays, play units, refusal and
    // payload.
    odd.packets.push_back ({ expected, 0, false, 0, Refusal::none, tone.next() });
    odd.packets.push_back ({ expected, 0, false, 0, Refusal::none, tone.next (480) }); // 10 ms: a failure
    odd.packets.push_back ({ ahead, 5, false, 0, Refusal::none, tone.next() });
    odd.packets.push_back ({ expected, 0, false, 0, Refusal::none, Bytes { 0xFF, 0xFF, 0xFF } });
    odd.packets.push_back ({ expected, 0, false, 0, Refusal::none, Bytes { 0x00 } });
    // The largest payload, every byte 0xFF, after 4 × 16 = 64 frames are played.
    odd.packets.push_back ({ expected, 0, true, 4, Refusal::none, Bytes (wire::maxOpusPayload, 0xFF) });
    write (t, "odd-payloads", encode (odd));
}

void stateSeeds()
{
    using stateInput::encodeBlob;
    using stateInput::encodeText;
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";
    // The declaration, the root with the given attributes, an enabled and a gain PARAM in that
    // order, then any extra children. encodeText sets the odd form byte, so the fuzzer wraps each
    // text in the container.
    auto document = [&declaration] (const std::string& rootAttributes, const std::string& enabled,
                                    const std::string& gain, const std::string& extra = {})
    {
        return declaration + "<Farrow" + rootAttributes + ">\n  <PARAM id=\"enabled\" value=\"" + enabled
             + "\"/>\n  <PARAM id=\"gain\" value=\"" + gain + "\"/>\n" + extra + "</Farrow>\n";
    };

    // Pairs of file name and fuzz input; every entry is written into both state folders below.
    std::vector<std::pair<std::string, Bytes>> seeds = {
        { "fresh", encodeText (document (" device=\"\"", "1.0", "0.0")) },
        { "device-and-gain", encodeText (document (" device=\"Farrow-00A1F3\"", "1.0", "-12.30000019073486")) },
        { "switched-off", encodeText (document (" device=\"farrow-beef01\"", "0.0", "12.0")) },
        { "device-hardware-address", encodeText (document (" device=\"  Stage-0011AABBCCDD \"", "1", "3.5")) },
        { "device-beyond-64", encodeText (document (" device=\"" + std::string (60, 'x') + "-00A1F3\"", "1", "0")) },
        { "no-device", encodeText (document ("", "1", "-60")) },
        { "other-attributes", encodeText (document (" device=\"Farrow-00A1F3\" version=\"2\"", "1", "0")) },
        { "values-in-between", encodeText (document ("", "0.3", "-59.95")) },
        { "values-out-of-range", encodeText (document ("", "-7", "1e6")) },
        { "values-not-finite", encodeText (document ("", "nan", "inf")) },
        { "values-beyond-float", encodeText (document ("", "1e99", "-1e-50")) },
        { "values-long-exponents", encodeText (document ("", "1e0000000000001", "-02.3000e+380009536743")) },
        { "values-not-numbers", encodeText (document ("", "", " 3.5e")) },
        { "values-spaced", encodeText (document ("", " 1 ", " -6.5 ")) },
        { "params-reversed", encodeText (declaration + "<Farrow><PARAM id=\"gain\" value=\"-3\"/><PARAM id=\"enabled\" value=\"0\"/></Farrow>") },
        { "params-missing", encodeText (declaration + "<Farrow device=\"Farrow-00A1F3\"/>") },
        { "param-twice", encodeText (document ("", "1", "2", "  <PARAM id=\"gain\" value=\"-9\"/>\n")) },
        { "param-without-value", encodeText (declaration + "<Farrow><PARAM id=\"gain\"/><PARAM value=\"4\"/></Farrow>") },
        { "unknown-child", encodeText (document ("", "1", "2", "  <EXTRA id=\"gain\" value=\"-9\"/>\n")) },
        { "child-with-text", encodeText (declaration + "<Farrow><PARAM id=\"gain\" value=\"1\">text</PARAM></Farrow>") },
        { "too-deep", encodeText (declaration + "<Farrow><PARAM id=\"gain\" value=\"1\"><a/></PARAM></Farrow>") },
        { "root-lower-case", encodeText (document ("", "1", "2").replace (declaration.size() + 1, 1, "f")) },
        { "other-root", encodeText (declaration + "<Bridge><PARAM id=\"gain\" value=\"1\"/></Bridge>") },
        { "no-declaration", encodeText ("<Farrow device=\"Farrow-00A1F3\"><PARAM id=\"gain\" value=\"1\"/></Farrow>") },
        { "entities", encodeText (document (" device=\"Farrow-&#x30;0A1F3 &amp; &lt;\"", "1", "&#51;")) },
        { "entity-as-markup", encodeText ("<Farrow>&<a>&#x30;</Farrow>") },
        { "doctype", encodeText ("<!DOCTYPE Farrow [<!ENTITY e \"1\">]><Farrow/>") },
        { "instruction-inside", encodeText ("<Farrow><PARAM id=\"gain\" value=\"1\"/><?x?>a</Farrow>") },
        { "comment-and-cdata", encodeText ("<Farrow><!-- c --><PARAM id=\"gain\" value=\"1\"><![CDATA[x]]></PARAM></Farrow>") },
        { "not-utf8", encodeText (document (" device=\"Farrow-00A1F3\xc3\"", "1", "2")) },
        { "non-ascii", encodeText (document (" device=\"B\xc3\xbchne-00A1F3\"", "1", "2")) },
        { "unclosed", encodeText (declaration + "<Farrow><PARAM id=\"gain\" value=\"1\"") },
        { "attribute-binary-root", encodeText (declaration + "<Farrow base64:device=\"-1.AAAA\"><PARAM id=\"gain\" value=\"1\"/></Farrow>") },
        { "attribute-binary-param", encodeText (declaration + "<Farrow><PARAM id=\"gain\" value=\"1\" base64:x=\"100000000.AAAA\"/></Farrow>") },
        { "attribute-unknown", encodeText (document (" colour=\"red\"", "1", "2")) },
    };

    // 70 PARAM children, none with an id or a value.
    std::string manyTags = "<Farrow>";
    for (int i = 0; i < 70; ++i)
        manyTags += "<PARAM/>";
    seeds.push_back ({ "many-tags", encodeText (manyTags + "</Farrow>") });

    // Whole blobs: the container itself damaged.
    const auto fresh = stateInput::wrapText (text (document (" device=\"\"", "1.0", "0.0")));
    // Overwrites bytes 4 to 7, the little-endian length that wrapText writes after the 4-byte
    // magic.
    auto withLength = [&fresh] (uint32_t length)
    {
        auto b = fresh;
        for (int i = 0; i < 4; ++i)
            b[4 + size_t (i)] = static_cast<uint8_t> (length >> (8 * i));
        return b;
    };
    auto wrongMagic = fresh;
    // Flips the lowest bit of the first magic byte.
    wrongMagic[0] ^= 1;
    auto cut = fresh;
    cut.resize (fresh.size() / 2);

    // These go through encodeBlob, form byte 0, so the processor gets these bytes unwrapped.
    seeds.push_back ({ "blob-fresh", encodeBlob (fresh) });
    seeds.push_back ({ "blob-wrong-magic", encodeBlob (wrongMagic) });
    seeds.push_back ({ "blob-length-zero", encodeBlob (withLength (0)) });
    seeds.push_back ({ "blob-length-beyond", encodeBlob (withLength (0x7FFFFFFF)) });
    // 0x80000000 is negative when read as a signed 32-bit length.
    seeds.push_back ({ "blob-length-negative", encodeBlob (withLength (0x80000000u)) });
    // 20 is shorter than the text that follows.
    seeds.push_back ({ "blob-length-short", encodeBlob (withLength (20)) });
    seeds.push_back ({ "blob-cut", encodeBlob (cut) });
    // The first 8 bytes only: the magic and the length.
    seeds.push_back ({ "blob-header-only", encodeBlob (Bytes (fresh.begin(), fresh.begin() + 8)) });
    // Drops the terminating zero that wrapText appends.
    seeds.push_back ({ "blob-no-terminator", encodeBlob (Bytes (fresh.begin(), fresh.end() - 1)) });

    // The same seeds for both directions, since the state fuzzer is one source built as two
    // targets.
    for (const auto& target : { "state_return", "state_send" })
        for (const auto& [name, input] : seeds)
            write (target, name, input);
}

// Whole component states, as they are: what the framework writes and each damaged or hostile
// shape that the host tests restore; deep nesting at 5,000 levels, which is past the walk's
// bound and keeps the seed small.
void componentStateSeeds()
{
    auto bytes = [] (const std::string& s) { return Bytes (s.begin(), s.end()); };

    // Every case except "deep", which is written below with its nesting set to 5000.
    for (const auto& c : componentStates::cases())
        if (c.name != "deep")
            write ("component_state", c.name, bytes (c.bytes));

    const auto settings = componentStates::savedSettings();
    write ("component_state", "deep", bytes (settings + componentStates::section (componentStates::nestedData (5000))));
    // The saved settings followed by a section built from bypassData (false).
    write ("component_state", "framework-not-bypassed", bytes (settings + componentStates::section (componentStates::bypassData (false))));
    // The saved settings with no section after them.
    write ("component_state", "no-section", bytes (settings));
    write ("component_state", "empty-section", bytes (settings + componentStates::section ({})));
}
} // namespace

int main (int argc, char** argv)
{
    // Exactly one argument, the corpus folder; otherwise status 2 and no file is written.
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: fuzz_seed_generator <corpus folder>\n");
        return 2;
    }

    // Set before any seed function runs, since write places every file below it.
    root = argv[1];
    packetSeeds();
    announceSeeds();
    receptionSeeds();
    stateSeeds();
    componentStateSeeds();
    std::printf ("%d seed files written below %s\n", written, root.c_str());
    return 0;
}
