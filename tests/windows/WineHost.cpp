/*
 * Supplies the Wine run's file locations from build-time definitions, and refuses to compile if
 * any is missing. It also converts Unix paths to their Windows form, builds the host's argument
 * list and turns the host's output lines into field maps.
 */
#include "WineHost.h"

#if ! defined(FARROW_WINE_RUN) || ! defined(FARROW_WINE_DIR) || ! defined(FARROW_WINHOST) || ! defined(FARROW_WIN_SEND_BUNDLE) \
    || ! defined(FARROW_WIN_RETURN_BUNDLE)
 #error "the Windows build's paths must be defined"
#endif

namespace winebuild
{
std::string runner() { return FARROW_WINE_RUN; }
std::string sendBundle() { return FARROW_WIN_SEND_BUNDLE; }
std::string returnBundle() { return FARROW_WIN_RETURN_BUNDLE; }

std::string windowsPath (const std::string& path)
{
    // Wine maps the Unix root to drive Z:, so /tmp/a/b.wav becomes Z:\tmp\a\b.wav.
    std::string converted = "Z:" + path;
    for (auto& c : converted)
        if (c == '/')
            c = '\\';
    return converted;
}

std::vector<std::string> hostArguments (const std::string& bundle, const std::vector<std::string>& options)
{
    // The Wine folder and winhost.exe come first, then the bundle in Windows form; the options
    // follow in the caller's order, unconverted.
    std::vector<std::string> arguments { FARROW_WINE_DIR, FARROW_WINHOST, windowsPath (bundle) };
    arguments.insert (arguments.end(), options.begin(), options.end());
    return arguments;
}

std::vector<std::map<std::string, std::string>> linesOf (const HostProcess& host, const std::string& word)
{
    std::vector<std::map<std::string, std::string>> found;
    // Each matching line contributes one map of its fields.
    for (const auto& line : host.linesOf (word))
        found.push_back (line.fields());
    return found;
}
} // namespace winebuild
