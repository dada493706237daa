#include <gtest/gtest.h>

#include "engine/InterfaceSockets.h"

namespace
{
struct AddressCase
{
    const char* text;
    bool usable;
};

void PrintTo (const AddressCase& c, std::ostream* os)
{
    *os << c.text;
}

class InterfaceAddress : public ::testing::TestWithParam<AddressCase>
{
};

TEST_P (InterfaceAddress, GetsASocketOnlyWhenUsable)
{
    // Each table row gives one address and whether it should get a socket.
    EXPECT_EQ (isUsableInterfaceAddress (juce::IPAddress (GetParam().text)), GetParam().usable);
}

INSTANTIATE_TEST_SUITE_P (
    Addresses, InterfaceAddress,
    ::testing::Values (AddressCase { "10.200.0.1", true },
                       AddressCase { "192.168.1.20", true },
                       AddressCase { "1.0.0.1", true },
                       AddressCase { "223.255.255.254", true },
                       AddressCase { "0.0.0.0", false },
                       AddressCase { "0.1.2.3", false },
                       AddressCase { "127.0.0.1", false },
                       AddressCase { "127.1.2.3", false },
                       AddressCase { "224.0.0.1", false },
                       AddressCase { "255.255.255.255", false },
                       AddressCase { "fe80::1", false },
                       AddressCase { "::1", false }));

TEST (InterfaceAddressNull, TheNullAddressGetsNoSocket)
{
    // A default-constructed address is refused as well.
    EXPECT_FALSE (isUsableInterfaceAddress (juce::IPAddress()));
}
} // namespace
