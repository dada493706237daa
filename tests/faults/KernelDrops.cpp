#include "KernelDrops.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace
{
std::string readAll (const std::string& path)
{
    std::ifstream in (path);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

std::vector<std::string> wordsOf (const std::string& line)
{
    std::istringstream in (line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back (w);
    return words;
}

uint64_t udpSocketDrops (const std::string& text, int localPort)
{
    // "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
    // ref pointer drops", the local address as hex IP:port.
    std::istringstream in (text);
    std::string line;
    std::getline (in, line); // the heading
    uint64_t drops = 0;
    while (std::getline (in, line))
    {
        const auto words = wordsOf (line);
        if (words.size() < 13)
            continue;
        const auto colon = words[1].find (':');
        if (colon == std::string::npos)
            continue;
        if (std::stoi (words[1].substr (colon + 1), nullptr, 16) == localPort)
            drops += std::stoull (words.back());
    }
    return drops;
}

uint64_t interfaceDrops (const std::string& text)
{
    // Two heading lines, then "name: rx bytes packets errs drop fifo frame compressed multicast
    // tx bytes packets errs drop ...".
    std::istringstream in (text);
    std::string line;
    uint64_t drops = 0;
    for (int lineNumber = 0; std::getline (in, line); ++lineNumber)
    {
        const auto colon = line.find (':');
        if (lineNumber < 2 || colon == std::string::npos)
            continue;
        const auto fields = wordsOf (line.substr (colon + 1));
        if (fields.size() < 12)
            continue;
        drops += std::stoull (fields[3]) + std::stoull (fields[11]);
    }
    return drops;
}
} // namespace

namespace kernelDrops
{
uint64_t ofUdpSocket (int localPort)
{
    return udpSocketDrops (readAll ("/proc/net/udp"), localPort);
}

uint64_t ofInterfaces (const std::string& pid)
{
    return interfaceDrops (readAll ("/proc/" + pid + "/net/dev"));
}
} // namespace kernelDrops
