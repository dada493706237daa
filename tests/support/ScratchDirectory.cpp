/*
 * Makes and removes the per-test scratch folder: the constructor creates it with mkdtemp, the
 * destructor deletes it or keeps it.
 */
#include "ScratchDirectory.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <vector>

ScratchDirectory::ScratchDirectory()
{
    auto pattern = (std::filesystem::temp_directory_path() / "farrow_test_XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable, null-terminated copy of the
    // pattern.
    std::vector<char> name (pattern.begin(), pattern.end());
    name.push_back ('\0');
    if (mkdtemp (name.data()) == nullptr)
    {
        [] { FAIL() << "cannot create a scratch folder"; }();
        return;
    }
    folder = name.data();
}

ScratchDirectory::~ScratchDirectory()
{
    // An empty folder means creation failed, so there is nothing to remove.
    if (folder.empty())
        return;
    if (::testing::Test::HasFailure())
    {
        std::cout << "files of the failed test kept in " << folder << std::endl;
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all (folder, ignored);
}
