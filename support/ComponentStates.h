#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// Component states as a VST 3 host keeps them in a project, built byte by byte: the plug-in's
// own part (the binary XML container), then the section that the framework's wrapper appends
// behind it (a 64-bit zero, the private data, its 64-bit size and the identifier
// "JUCEPrivateData"). The damaged and hostile ones stand for what a project file may hold; the
// host tests, the Windows tests and the fuzz target's seeds share them.
namespace componentStates
{
// The binary XML container around a document.
std::string pluginPart (const std::string& xml);

// The framework's section behind the plug-in's part, with any private data and any size field.
std::string section (const std::string& privateData, unsigned long long sizeField);
std::string section (const std::string& privateData);

// The private data that the framework writes: a tree with the bypass flag.
std::string bypassData (bool bypassed);

// Private data of trees nested `levels` deep, one child a level.
std::string nestedData (int levels);

// The plug-in's part that every case below carries unless it says otherwise: network off,
// gain at -6 dB, automatic device.
std::string savedSettings();

// A state and what the plug-in holds after restoring it into a fresh instance: the texts of
// "Network enabled" and "Network gain (dB)" and the wrapper's bypass flag.
struct Case
{
    std::string name;   // a word or two, usable as a file or test name
    std::string what;   // what it stands for
    std::string bytes;
    std::string enabledText;
    std::string gainText;
    bool bypassed = false;
};

// A state as the framework writes it, then every damaged or hostile shape.
std::vector<Case> cases();

// Test frameworks show a case by its name rather than its bytes.
void PrintTo (const Case& c, std::ostream* os);
} // namespace componentStates
