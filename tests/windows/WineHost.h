#pragma once

#include "HostProcess.h"

#include <map>
#include <string>
#include <vector>

// The Windows modules and the Windows console host as the Windows build left them, and the
// host run under Wine (wine-run.sh, through HostProcess) in this process's network namespace,
// which must be the host side of the test network.
namespace winebuild
{
// What HostProcess runs: the script that starts winhost.exe under Wine.
std::string runner();

std::string sendBundle();
std::string returnBundle();

// The path by which a Windows program under Wine reaches a file of this machine (drive Z:).
std::string windowsPath (const std::string& path);

// Arguments for HostProcess: the Wine folder, winhost.exe, the bundle and the host's options
// (paths in them already in Windows form).
std::vector<std::string> hostArguments (const std::string& bundle, const std::vector<std::string>& options);

// The fields of every line that starts with the given word.
std::vector<std::map<std::string, std::string>> linesOf (const HostProcess& host, const std::string& word);
} // namespace winebuild
