/*
 * Runs the address parser over a table of accepted and refused texts and checks both its result
 * and its log. Each row gets a fresh log capture and address, so no row sees what another left.
 * Accepted rows must log nothing, refused rows must log the expected piece of text.
 */
#include "Runtime/VR/Cluster/ClusterAddress.h"

#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

namespace ClusterAddressTests
{
TEST(ClusterAddress, ParsesTheCommandLinesAddresses)
{
    struct Case
    {
        const char* text;
        bool ok;
        const char* host;
        bool anyHost;
        int port;
        const char* error;
    };
    // 65535 and 65536 sit on the two sides of the port limit. The 17-character host holds only
    // allowed characters, so it reaches the length check; the twenty-digit port is stopped at its
    // fifth digit, long before 32 bits overflow.
    const Case cases[] = {
        {"udp://10.0.0.1:7777", true, "10.0.0.1", false, 7777, nullptr},
        {"127.0.0.1:0", true, "127.0.0.1", false, 0, nullptr},
        {"*:*", true, "*", true, 0, nullptr},
        {"*:9000", true, "*", true, 9000, nullptr},
        {"a/b/192.168.1.20:65535", true, "192.168.1.20", false, 65535, nullptr},
        {"localhost:7777", false, "", false, 0, "Invalid IP or Port"},
        {"10.0.0.1:77a", false, "", false, 0, "Invalid IP or Port"},
        {"10.0.0.1", false, "", false, 0, "Invalid IP format"},
        {"10.0.0.1:7/x", false, "", false, 0, "Invalid IP format"},
        {"", false, "", false, 0, "Invalid IP format"},
        {"1234567890.123456:1", false, "", false, 0, "more than 15 characters"},
        {"10.0.0.1:65536", false, "", false, 0, "past 65535"},
        {"10.0.0.1:99999999999999999999", false, "", false, 0, "past 65535"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        ClusterAddress address;
        EXPECT_EQ(ParseClusterAddress(c.text, address), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(address.host, c.host) << c.text;
            EXPECT_EQ(address.anyHost, c.anyHost) << c.text;
            EXPECT_EQ(address.port, c.port) << c.text;
            EXPECT_EQ(log.Count(), 0u) << c.text;
        }
        else
            EXPECT_TRUE(log.Contains(c.error)) << c.text;
    }
    ClusterAddress address;
    // Null is parsed as an empty text.
    EXPECT_FALSE(ParseClusterAddress(nullptr, address));
}
} // namespace ClusterAddressTests
