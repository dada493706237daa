#include "WineHost.h"

#if ! defined(FARROW_WINE_DIR) || ! defined(FARROW_WINHOST) || ! defined(FARROW_WIN_SEND_BUNDLE) \
    || ! defined(FARROW_WIN_RETURN_BUNDLE)
 #error "the Windows build's paths must be defined"
#endif

namespace winebuild
{
std::string sendBundle() { return FARROW_WIN_SEND_BUNDLE; }
std::string returnBundle() { return FARROW_WIN_RETURN_BUNDLE; }

std::string windowsPath (const std::string& path)
{
    std::string converted = "Z:" + path;
    for (auto& c : converted)
        if (c == '/')
            c = '\\';
    return converted;
}

std::vector<std::string> hostArguments (const std::string& bundle, const std::vector<std::string>& options)
{
    std::vector<std::string> arguments { FARROW_WINE_DIR, FARROW_WINHOST, windowsPath (bundle) };
    arguments.insert (arguments.end(), options.begin(), options.end());
    return arguments;
}

std::map<std::string, std::string> fieldsOf (const std::string& text)
{
    // A Windows program's lines end in CR LF.
    const auto line = ! text.empty() && text.back() == '\r' ? text.substr (0, text.size() - 1) : text;
    std::map<std::string, std::string> fields;
    size_t i = line.find (' ');
    while (i != std::string::npos && i < line.size())
    {
        if (line[i] == ' ')
        {
            ++i;
            continue;
        }
        const auto wordEnd = line.find_first_of ("= ", i);
        if (wordEnd == std::string::npos || line[wordEnd] == ' ')
        {
            i = wordEnd; // a plain word, not a field
            continue;
        }
        const auto key = line.substr (i, wordEnd - i);
        std::string value;
        i = wordEnd + 1;
        if (i < line.size() && line[i] == '"')
        {
            for (++i; i < line.size() && line[i] != '"'; ++i)
            {
                if (line[i] == '\\' && i + 1 < line.size())
                    ++i;
                value += line[i];
            }
            ++i;
        }
        else
        {
            const auto end = line.find (' ', i);
            value = line.substr (i, end == std::string::npos ? std::string::npos : end - i);
            i = end;
        }
        fields[key] = value;
    }
    return fields;
}

std::vector<std::map<std::string, std::string>> linesOf (const HostProcess& host, const std::string& word)
{
    std::vector<std::map<std::string, std::string>> found;
    for (const auto& line : host.linesStartingWith (word + " "))
        found.push_back (fieldsOf (line.text));
    return found;
}
} // namespace winebuild
