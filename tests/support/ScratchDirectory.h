#pragma once

#include <string>

// A fresh folder for one test's files, made with mkdtemp so that tests running side by side
// never share one. It is removed afterwards when the test passed and kept,
// with its path printed, when it failed, so that the recordings can be looked at.
class ScratchDirectory
{
public:
    ScratchDirectory();
    ~ScratchDirectory();

    ScratchDirectory (const ScratchDirectory&) = delete;
    ScratchDirectory& operator= (const ScratchDirectory&) = delete;

    std::string file (const std::string& name) const { return folder + "/" + name; }
    const std::string& path() const noexcept { return folder; }

private:
    std::string folder;
};
