/*
 * Splits one line the host printed into its first word and its key=value fields, and checks a line
 * against a wanted word and fields; fields walks the text once by index, and matches needs both
 * the word and every wanted field to agree.
 */
#include "HostLine.h"

std::string HostLine::word() const
{
    return text.substr (0, text.find (' '));
}

std::map<std::string, std::string> HostLine::fields() const
{
    std::map<std::string, std::string> found;
    // Parsing starts at the first space; a line without one gives npos, so the loop never runs and
    // the map is empty.
    size_t p = text.find (' ');
    // Reads past the end as a NUL, so the checks for '=' and '"' after a key or value that ends
    // the text need no bounds test of their own.
    const auto at = [this] (size_t i) { return i < text.size() ? text[i] : '\0'; };

    while (p < text.size())
    {
        while (at (p) == ' ')
            ++p;
        if (p >= text.size())
            break;

        std::string key;
        while (p < text.size() && at (p) != '=' && at (p) != ' ')
            key += text[p++];

        std::string value;
        if (at (p) == '=')
        {
            ++p;
            if (at (p) == '"')
            {
                ++p;
                while (p < text.size() && at (p) != '"')
                {
                    if (at (p) == '\\' && p + 1 < text.size())
                        ++p;
                    value += text[p++];
                }
                if (at (p) == '"')
                    ++p;
            }
            else
            {
                while (p < text.size() && at (p) != ' ')
                    value += text[p++];
            }
        }
        // A key with no '=' gets an empty value, and a repeated key keeps its last value.
        found[key] = value;
    }
    return found;
}

bool HostLine::matches (const std::string& firstWord, const std::map<std::string, std::string>& wanted) const
{
    if (word() != firstWord)
        return false;
    const auto have = fields();
    for (const auto& [key, value] : wanted)
    {
        const auto it = have.find (key);
        if (it == have.end() || it->second != value)
            return false;
    }
    return true;
}
