#include "DynamicSymbols.h"
#include "NamedCase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#if ! defined(FARROW_SEND_MODULE) || ! defined(FARROW_RETURN_MODULE)
 #error "FARROW_SEND_MODULE and FARROW_RETURN_MODULE must name the modules' shared libraries"
#endif

// What each Linux module offers the process that loads it. A host finds the module's factory by
// name and nothing else; a name beyond the three entry points (a codec function, a C++ library
// template instance) would join the process's global scope, where a library loaded earlier by
// the host or another plug-in could be bound in place of the module's own. The file is read, not
// loaded, so no plug-in starts here.
namespace
{
struct ModuleCase : NamedCase
{
    const char* path;
};

class ModuleExports : public ::testing::TestWithParam<ModuleCase>
{
};

TEST_P (ModuleExports, AreExactlyTheThreeEntryPoints)
{
    const auto symbols = elf::definedDynamicSymbols (GetParam().path);
    ASSERT_EQ (symbols.error, "") << GetParam().path;
    EXPECT_EQ (symbols.defined, (std::vector<std::string> { "GetPluginFactory", "ModuleEntry", "ModuleExit" }));
}

INSTANTIATE_TEST_SUITE_P (Modules, ModuleExports,
                          ::testing::Values (ModuleCase { { "Return" }, FARROW_RETURN_MODULE },
                                             ModuleCase { { "Send" }, FARROW_SEND_MODULE }),
                          CaseName());
} // namespace
