#include "ComponentStates.h"
#include "ScratchDirectory.h"
#include "TestNetwork.h"
#include "WineHost.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

// The whole component states of tests/host, damaged and hostile ones included, restored into each
// Windows module under Wine: the same result as on Linux.
namespace
{
constexpr int hostTimeoutMs = 120000; // the first run in a build folder makes Wine's prefix

class WindowsComponentState : public ::testing::TestWithParam<componentStates::Case>
{
protected:
    void SetUp() override { testnet::requireTestNetwork(); }

    ScratchDirectory scratch;
};
} // namespace

TEST_P (WindowsComponentState, RestoresWhatItCanAndNeverFailsTheHost)
{
    const auto& c = GetParam();
    SCOPED_TRACE (c.what);
    const auto file = scratch.file (c.name + ".state");
    std::ofstream (file, std::ios::binary).write (c.bytes.data(), static_cast<std::streamsize> (c.bytes.size()));

    for (const auto& bundle : { winebuild::returnBundle(), winebuild::sendBundle() })
    {
        SCOPED_TRACE (bundle);
        HostProcess host (winebuild::runner(), winebuild::hostArguments (
            bundle, { "--load-component-state", winebuild::windowsPath (file), "--blocks", "2" }));
        ASSERT_EQ (host.waitForExit (hostTimeoutMs), 0) << host.transcript();

        std::map<std::string, std::string> text;
        bool bypassed = false;
        for (const auto& line : winebuild::linesOf (host, "final"))
        {
            text[line.at ("name")] = line.at ("text");
            if (line.at ("bypass") == "1")
                bypassed = line.at ("value") == "1.000000";
        }
        EXPECT_EQ (text["Network enabled"], c.enabledText) << host.transcript();
        EXPECT_EQ (text["Network gain (dB)"], c.gainText) << host.transcript();
        EXPECT_EQ (bypassed, c.bypassed) << host.transcript();
    }
}

INSTANTIATE_TEST_SUITE_P (Shapes, WindowsComponentState, ::testing::ValuesIn (componentStates::cases()),
                          [] (const auto& info) { return info.param.name; });
