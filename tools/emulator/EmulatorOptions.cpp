/*
 * Reads the command-line arguments into EmulatorOptions. parseOptions walks them in order while a
 * Reader holds the position and the first error; each option takes its value through a Reader
 * helper that records a message and returns false on failure. The loop stops at the first error,
 * and --help returns at once without looking at later arguments.
 */
#include "EmulatorOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

std::optional<uint64_t> parseUnsigned (const std::string& text, uint64_t limit)
{
    // strtoull would accept a sign, which wraps "-1" to its largest value, and it would skip a
    // leading space, so these are refused first.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ')
        return std::nullopt;

    // "0x" alone is parsed as decimal and fails at the 'x'; "0x1F" is read in base 16 as 31.
    const bool isHex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    errno = 0;
    char* end = nullptr;
    const auto value = std::strtoull (text.c_str(), &end, isHex ? 16 : 10);
    // errno catches values beyond unsigned long long, end at the start catches text with no
    // digits, and a non-zero *end rejects trailing text such as "12ms".
    if (errno != 0 || end == text.c_str() || *end != 0 || value > limit)
        return std::nullopt;
    return value;
}

namespace
{
// Unlike parseUnsigned this accepts signs, exponents and anything else strtod reads; infinity and
// NaN are refused, and callers apply their own range.
std::optional<double> parseReal (const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const auto value = std::strtod (text.c_str(), &end);
    if (errno != 0 || *end != 0 || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

struct Reader
{
    const std::vector<std::string>& arguments;
    size_t next = 0;
    std::string error;

    // Only the first message is kept, so the error names the option that failed first.
    bool fail (const std::string& what)
    {
        if (error.empty())
            error = what;
        return false;
    }

    // The next argument is taken whatever it looks like, so "--name --silent" names the device
    // "--silent".
    bool value (const std::string& option, std::string& out)
    {
        if (next >= arguments.size())
            return fail (option + " needs a value");
        out = arguments[next++];
        return true;
    }

    template <typename Integer>
    bool integer (const std::string& option, Integer& out, uint64_t low, uint64_t high)
    {
        std::string text;
        if (! value (option, text))
            return false;
        // Text above high fails inside parseUnsigned and text below low fails here, both with the
        // same message naming the range.
        const auto parsed = parseUnsigned (text, high);
        if (! parsed || *parsed < low)
            return fail (option + " takes a whole number from " + std::to_string (low) + " to "
                         + std::to_string (high) + ", not '" + text + "'");
        out = static_cast<Integer> (*parsed);
        return true;
    }

    bool real (const std::string& option, double& out, double low, double high)
    {
        std::string text;
        if (! value (option, text))
            return false;
        const auto parsed = parseReal (text);
        if (! parsed || *parsed < low || *parsed > high)
            return fail (option + " takes a number from " + std::to_string (low) + " to "
                         + std::to_string (high) + ", not '" + text + "'");
        out = *parsed;
        return true;
    }

    bool sequenceList (const std::string& option, std::vector<uint32_t>& out)
    {
        std::string text;
        if (! value (option, text))
            return false;
        size_t start = 0;
        for (;;)
        {
            const auto comma = text.find (',', start);
            // An item runs from start to the next comma, or to the end; an empty item, as in
            // "3,,5" or a trailing comma, fails in parseUnsigned.
            const auto item = text.substr (start, comma == std::string::npos ? std::string::npos : comma - start);
            const auto parsed = parseUnsigned (item, std::numeric_limits<uint32_t>::max());
            if (! parsed)
                return fail (option + " takes sequence numbers separated by commas, not '" + text + "'");
            // Items parsed before a failing one stay in out, duplicates are kept, and a repeated
            // --drop-seq adds to the earlier list.
            out.push_back (static_cast<uint32_t> (*parsed));
            if (comma == std::string::npos)
                return true;
            start = comma + 1;
        }
    }
};
} // namespace

ParsedOptions parseOptions (const std::vector<std::string>& arguments)
{
    ParsedOptions result;
    auto& o = result.options;
    Reader in { arguments, 0, {} };
    constexpr uint64_t maxU32 = std::numeric_limits<uint32_t>::max();

    // Options may repeat and the last value wins, except --drop-seq, which appends.
    while (in.next < arguments.size() && in.error.empty())
    {
        const auto option = arguments[in.next++];

        if (option == "--help" || option == "-h")
        {
            result.helpRequested = true;
            return result;
        }
        if (option == "--name")
        {
            // The length is counted in bytes, not characters.
            if (in.value (option, o.name) && (o.name.empty() || o.name.size() > 64))
                in.fail ("--name takes 1 to 64 bytes");
        }
        else if (option == "--session")
        {
            uint32_t session = 0;
            // A local is parsed so that o.session stays empty unless a non-zero value is accepted.
            if (in.integer (option, session, 1, maxU32))
                o.session = session;
        }
        else if (option == "--extra-names")   in.integer (option, o.extraNames, 0, 1000);
        else if (option == "--silent")        o.silent = true;
        else if (option == "--busy")          o.busy = true;
        else if (option == "--no-announce")   o.announce = false;
        else if (option == "--reply-port")    in.integer (option, o.replyPort, 1, 65535);
        else if (option == "--reply-session-xor") in.integer (option, o.replySessionXor, 0, maxU32);
        else if (option == "--tone-hz")       in.real (option, o.toneHz, 0.0, 24000.0);
        else if (option == "--tone-right-hz")
        {
            double hz = 0.0;
            if (in.real (option, hz, 0.0, 24000.0))
                o.toneRightHz = hz;
        }
        else if (option == "--tone-dbfs")     in.real (option, o.toneDbfs, -120.0, 0.0);
        else if (option == "--first-sequence") in.integer (option, o.firstSequence, 0, maxU32);
        else if (option == "--opus-frame-ms")
        {
            // integer already bounds the value to 10..20; this rejects the values between, such as
            // 15.
            if (in.integer (option, o.opusFrameMs, 10, 20) && o.opusFrameMs != 10 && o.opusFrameMs != 20)
                in.fail ("--opus-frame-ms takes 10 or 20");
        }
        else if (option == "--drift-ppm")     in.real (option, o.driftPpm, -100000.0, 100000.0);
        else if (option == "--drop-every")    in.integer (option, o.dropEvery, 0, maxU32);
        else if (option == "--drop-seq")      in.sequenceList (option, o.dropSequences);
        else if (option == "--drop-percent")  in.real (option, o.dropPercent, 0.0, 100.0);
        else if (option == "--duplicate-every") in.integer (option, o.duplicateEvery, 0, maxU32);
        else if (option == "--reorder-every")
        {
            // With 1, every packet number would match, so only 0 or values from 2 are accepted.
            if (in.integer (option, o.reorderEvery, 0, maxU32) && o.reorderEvery == 1)
                in.fail ("--reorder-every takes 0 (off) or at least 2");
        }
        else if (option == "--jitter-ms")     in.integer (option, o.jitterMs, 0, 1000);
        else if (option == "--seed")          in.integer (option, o.seed, 0, maxU32);
        else if (option == "--wav")           in.value (option, o.wavPath);
        else
            in.fail ("unknown option '" + option + "'");
    }

    // The options are returned filled in even on failure; ok tells the caller whether to use them.
    result.ok = in.error.empty();
    result.error = in.error;
    return result;
}

const char* optionsUsage()
{
    return "usage: farrow_device_emulator [options]   (inside the test network only)\n"
           "  --name TEXT            announced name (default Studio-00A1F3)\n"
           "  --session N            device session (default random, non-zero)\n"
           "  --extra-names N        also announce Extra-000001 ... Extra-N\n"
           "  --silent | --busy | --no-announce\n"
           "  --reply-port P         send ClaimReply from port P\n"
           "  --reply-session-xor X  spoil the session of every ClaimReply\n"
           "  --tone-hz F --tone-right-hz F --tone-dbfs D\n"
           "  --first-sequence N --opus-frame-ms 10|20 --drift-ppm P\n"
           "  --drop-every N --drop-seq A,B,C --drop-percent P --duplicate-every N\n"
           "  --reorder-every N --jitter-ms J --seed S\n"
           "  --wav PATH             record the PcmAudio samples\n"
           "stdin: restart | session N | silent on|off | busy on|off | announce on|off |\n"
           "       audio on|off | garbage N | flood N | quit\n";
}
