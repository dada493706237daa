/*
 * Gives each test a new folder under the system temp directory and deletes it afterwards, keeping
 * it and printing its path if the test failed.
 */
#include "ScratchDirectory.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <vector>

ScratchDirectory::ScratchDirectory()
{
    auto pattern = (std::filesystem::temp_directory_path() / "farrow_bundle_e2e_XXXXXX").string();
    std::vector<char> name (pattern.begin(), pattern.end());
    name.push_back ('\0');
    if (mkdtemp (name.data()) == nullptr)
    {
        // FAIL returns from the function it sits in, so it runs in a lambda; path stays empty and
        // the destructor skips it.
        [] { FAIL() << "cannot create a scratch folder"; }();
        return;
    }
    path = name.data();
}

ScratchDirectory::~ScratchDirectory()
{
    if (path.empty())
        return;
    if (::testing::Test::HasFailure())
    {
        std::cout << "files of the failed test kept in " << path << std::endl;
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all (path, ignored);
}
