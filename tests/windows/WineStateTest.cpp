#include "ComponentStates.h"
#include "ScratchDirectory.h"
#include "TestNetwork.h"
#include "WineHost.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

// The whole component states of tests/host, damaged and hostile ones included, restored into each
// Windows module under Wine: the same result as on Linux.
namespace
{
constexpr int hostTimeoutMs = 120000; // the first run in a build folder makes Wine's prefix

// The fields of every parameter's "final" line, by the parameter's name.
std::map<std::string, std::map<std::string, std::string>> finalParameters (const HostProcess& host)
{
    std::map<std::string, std::map<std::string, std::string>> parameters;
    for (const auto& line : winebuild::linesOf (host, "final"))
        parameters[line.at ("name")] = line;
    return parameters;
}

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

        auto restored = finalParameters (host);
        EXPECT_EQ (restored["Network enabled"]["text"], c.enabledText) << host.transcript();
        EXPECT_EQ (restored["Network gain (dB)"]["text"], c.gainText) << host.transcript();
        EXPECT_EQ (restored["Bypass"]["value"], c.bypassed ? "1.000000" : "0.000000") << host.transcript();
    }
}

INSTANTIATE_TEST_SUITE_P (Shapes, WindowsComponentState, ::testing::ValuesIn (componentStates::cases()),
                          [] (const auto& info) { return info.param.name; });

// What a module saves under Wine comes back exactly, its bypass flag included, and a gain that
// the host hands over as no number, as text or as a normalised value, is never taken.
TEST (WindowsComponentStateRoundTrip, ASavedStateRestoresAsSavedAndANonFiniteGainIsNeverTaken)
{
    testnet::requireTestNetwork();
    ScratchDirectory scratch;
    const auto file = scratch.file ("saved.state");

    for (const auto& bundle : { winebuild::returnBundle(), winebuild::sendBundle() })
    {
        SCOPED_TRACE (bundle);
        {
            HostProcess host (winebuild::runner(), winebuild::hostArguments (
                bundle, { "--set", "gain=-7.5", "--set", "enabled=0", "--set", "gain=nan", "--set-normalised", "gain=nan",
                          "--bypass", "--blocks", "4", "--save-component-state", winebuild::windowsPath (file) }));
            ASSERT_EQ (host.waitForExit (hostTimeoutMs), 0) << host.transcript();
        }

        std::ifstream in (file, std::ios::binary);
        const std::string saved ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        EXPECT_NE (saved.find ("value=\"-7.5\""), std::string::npos) << saved;
        EXPECT_EQ (saved.find ("nan"), std::string::npos) << saved;

        HostProcess host (winebuild::runner(), winebuild::hostArguments (
            bundle, { "--load-component-state", winebuild::windowsPath (file), "--blocks", "2" }));
        ASSERT_EQ (host.waitForExit (hostTimeoutMs), 0) << host.transcript();
        const auto restored = finalParameters (host);
        EXPECT_EQ (restored.at ("Network enabled").at ("text"), "Off") << host.transcript();
        EXPECT_EQ (restored.at ("Network gain (dB)").at ("text"), "-7.5") << host.transcript();
        EXPECT_EQ (restored.at ("Bypass").at ("value"), "1.000000") << host.transcript();
    }
}
