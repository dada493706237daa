/*
 * Splits the line-based logs into a first word and a key-to-value map, and reads values back as
 * text, numbers or ports. parseLogLine does the splitting, and readLog applies it to each
 * non-empty line of a file. get and number then look values up, giving empty text or nothing for a
 * missing key.
 */
#include "LogLines.h"

#include "EventText.h"

#include <cstdlib>
#include <fstream>

namespace demo
{
std::string LogLine::get (const std::string& key) const
{
    const auto it = fields.find (key);
    return it == fields.end() ? std::string() : it->second;
}

std::optional<double> LogLine::number (const std::string& key) const
{
    const auto it = fields.find (key);
    if (it == fields.end() || it->second.empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod (it->second.c_str(), &end);
    // The whole field must parse: "12" gives 12, while "12ms" gives nothing.
    if (end == nullptr || *end != '\0')
        return std::nullopt;
    return value;
}

LogLine parseLogLine (const std::string& text)
{
    LogLine line;
    size_t p = text.find (' ');
    line.word = text.substr (0, p);
    while (p != std::string::npos && p < text.size())
    {
        while (p < text.size() && text[p] == ' ')
            ++p;
        if (p >= text.size())
            break;
        // A key with no '=' before the next space or the line end is stored with an empty value.
        const size_t eq = text.find_first_of ("= ", p);
        if (eq == std::string::npos || text[eq] != '=')
        {
            line.fields[text.substr (p, eq - p)] = "";
            p = eq;
            continue;
        }
        const auto key = text.substr (p, eq - p);
        p = eq + 1;
        std::string value;
        if (p < text.size() && text[p] == '"')
        {
            for (++p; p < text.size() && text[p] != '"'; ++p)
            {
                if (text[p] == '\\' && p + 1 < text.size())
                    ++p;
                value += text[p];
            }
            ++p;
        }
        else
        {
            const size_t end = text.find (' ', p);
            // An unquoted value ends at the next space and goes through decodeEventValue; a
            // repeated key keeps its last value.
            value = decodeEventValue (text.substr (p, end == std::string::npos ? std::string::npos : end - p));
            p = end;
        }
        line.fields[key] = value;
    }
    return line;
}

std::vector<LogLine> readLog (const std::string& path)
{
    std::vector<LogLine> lines;
    // A file that cannot be opened yields no lines.
    std::ifstream in (path);
    for (std::string text; std::getline (in, text);)
        if (! text.empty())
            lines.push_back (parseLogLine (text));
    return lines;
}

int portOf (const std::string& endpoint)
{
    // The text after the last colon is used; with no colon, or with text that is not a number, the
    // result is 0.
    const auto colon = endpoint.rfind (':');
    return colon == std::string::npos ? 0 : std::atoi (endpoint.c_str() + colon + 1);
}
} // namespace demo
