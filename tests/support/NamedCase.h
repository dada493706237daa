#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// The base of a parameterised test's case: its name, which test names and failure messages
// show instead of the case's bytes.
struct NamedCase
{
    const char* name;
};

inline std::ostream& operator<< (std::ostream& out, const NamedCase& c)
{
    return out << c.name;
}

// The last argument of INSTANTIATE_TEST_SUITE_P: each test is named after its case.
struct CaseName
{
    template <typename Case>
    std::string operator() (const ::testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};
