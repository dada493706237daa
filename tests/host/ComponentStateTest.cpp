#include "BundlePaths.h"
#include "ComponentStates.h"
#include "HostProcess.h"
#include "ScratchDirectory.h"
#include "TestNetwork.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

// Whole component states, as a VST 3 host hands them to the plug-in from a project file, through
// the framework's wrapper and into the plug-in, in both bundles: the wrapper's section behind
// the plug-in's part included. A fresh instance restores each state; what it holds then is read
// back through the host.
namespace
{
struct Restored
{
    std::string enabledText, gainText;
    bool bypassed = false;
};

void writeFile (const std::string& path, const std::string& bytes)
{
    std::ofstream (path, std::ios::binary).write (bytes.data(), static_cast<std::streamsize> (bytes.size()));
}

// The parameters as the host reads them after the restore (the framework's hosting asks the
// plug-in's controller for every value once a component state is restored).
Restored finalValues (const HostProcess& host)
{
    Restored restored;
    for (const auto& line : host.linesOf ("final"))
    {
        const auto fields = line.fields();
        const auto name = fields.count ("name") ? fields.at ("name") : "";
        if (name == "Network enabled")
            restored.enabledText = fields.at ("text");
        else if (name == "Network gain (dB)")
            restored.gainText = fields.at ("text");
        else if (fields.count ("bypass") && fields.at ("bypass") == "1")
            restored.bypassed = fields.at ("value") == "1.000000";
    }
    return restored;
}

class ComponentState : public ::testing::TestWithParam<componentStates::Case>
{
protected:
    void SetUp() override { testnet::requireTestNetwork(); }

    ScratchDirectory scratch;
};
} // namespace

TEST_P (ComponentState, RestoresWhatItCanAndNeverFailsTheHost)
{
    const auto& c = GetParam();
    SCOPED_TRACE (c.what);
    const auto file = scratch.file (c.name + ".state");
    writeFile (file, c.bytes);

    for (const auto& bundle : { bundles::receive(), bundles::send() })
    {
        SCOPED_TRACE (bundle);
        HostProcess host ({ bundle, "--load-component-state", file, "--blocks", "2" });
        ASSERT_EQ (host.waitForExit(), 0) << host.transcript();
        ASSERT_FALSE (host.find ("state", { { "component", "1" } }).empty()) << host.transcript();

        const auto restored = finalValues (host);
        EXPECT_EQ (restored.enabledText, c.enabledText) << host.transcript();
        EXPECT_EQ (restored.gainText, c.gainText) << host.transcript();
        EXPECT_EQ (restored.bypassed, c.bypassed) << host.transcript();
    }
}

INSTANTIATE_TEST_SUITE_P (Shapes, ComponentState, ::testing::ValuesIn (componentStates::cases()),
                          [] (const auto& info) { return info.param.name; });

// What the plug-in saves comes back exactly, its bypass flag included; and a gain that the host
// hands over as no number, as text or as a normalised value, leaves the gain where it was.
TEST (ComponentStateRoundTrip, ASavedStateRestoresAsSavedAndANonFiniteGainIsNeverTaken)
{
    testnet::requireTestNetwork();
    ScratchDirectory scratch;

    for (const auto& bundle : { bundles::receive(), bundles::send() })
    {
        SCOPED_TRACE (bundle);
        const auto file = scratch.file ("saved.state");
        {
            HostProcess host ({ bundle, "--set", "gain=-7.5", "--set", "enabled=0", "--set", "gain=nan",
                                "--set-normalised", "gain=nan", "--set-normalised", "enabled=inf",
                                "--bypass", "--blocks", "4", "--save-component-state", file });
            ASSERT_EQ (host.waitForExit(), 0) << host.transcript();
            EXPECT_FALSE (host.find ("set", { { "key", "gain" }, { "text", "-7.5" } }).empty()) << host.transcript();
        }

        std::ifstream in (file, std::ios::binary);
        const std::string saved ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        EXPECT_NE (saved.find ("value=\"-7.5\""), std::string::npos) << saved;
        EXPECT_EQ (saved.find ("nan"), std::string::npos) << saved;

        HostProcess host ({ bundle, "--load-component-state", file, "--blocks", "2" });
        ASSERT_EQ (host.waitForExit(), 0) << host.transcript();
        const auto restored = finalValues (host);
        EXPECT_EQ (restored.enabledText, "Off") << host.transcript();
        EXPECT_EQ (restored.gainText, "-7.5") << host.transcript();
        EXPECT_TRUE (restored.bypassed) << host.transcript();
    }
}
