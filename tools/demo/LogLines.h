#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// The line-based output of the headless host and of the device emulator: a first word, then
// key=value fields. The host quotes texts ("..." with \" and \\ escaped); the emulator writes
// every value without spaces, escaping bytes as %XX.
namespace demo
{
struct LogLine
{
    std::string word;
    std::map<std::string, std::string> fields;

    std::string get (const std::string& key) const;
    std::optional<double> number (const std::string& key) const;
};

LogLine parseLogLine (const std::string& text);
std::vector<LogLine> readLog (const std::string& path);

// "10.200.0.1:40123" -> 40123; 0 when there is no port.
int portOf (const std::string& endpoint);
} // namespace demo
