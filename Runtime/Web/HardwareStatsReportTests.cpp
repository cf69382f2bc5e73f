/*
 * Checks the report from its encoding up to a real POST against a local server. The pure functions
 * are tested with fixed facts, while tests that touch the flag use a fixture that points the
 * registry at a fresh folder, so each starts with the flag unset. The sending test is one
 * sequence: each step relies on the flag and host that the steps before it left behind.
 */
#include "Runtime/Web/HardwareStatsReport.h"

#include "Compat/Win32/Registry.h"
#include "Runtime/Web/WWWCurl.h"
#include "Runtime/Web/WebTestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace
{
// The registry stand-in in a fresh folder of the test's own.
class HardwareStatsReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the clock count keep parallel and repeated runs out of each other's
        // folders.
        m_Folder = std::filesystem::temp_directory_path() /
                   ("hwstats-" + std::to_string(::getpid()) + "-" +
                    std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(m_Folder);
        SetRegistryFolder(m_Folder.c_str());
    }
    void TearDown() override
    {
        // The host is a global that outlives the test, so it is cleared for whichever test runs
        // next in this process.
        SetHardwareStatsHost("");
        // Detached before the folder goes, so that the registry no longer points at it.
        SetRegistryFolder(nullptr);
        std::filesystem::remove_all(m_Folder);
    }
    std::filesystem::path m_Folder;
};

// The dashes at the ends of the texts show how the digest joins its fields: with the salt "salt-"
// they read "salt-os-cpu-gfx-vendor-ver". The space and "&" in the company name exercise the
// escaping inside appId.
HardwareStatsFacts Facts()
{
    HardwareStatsFacts f;
    f.os = "os-";
    f.cpu = "cpu-";
    f.gfxName = "gfx-";
    f.gfxVendor = "vendor-";
    f.gfxVersion = "ver";
    f.gfxDriver = "1.2";
    f.gfxShader = 45;
    f.hasDevice = true;
    f.gfxApi = 17;
    f.gfxTex = 3;
    f.gfxRt = 5;
    f.gfxFlags = 7;
    f.cpuCount = 8;
    f.cpuFreq = 3000;
    f.ram = 16384;
    f.vram = 512;
    f.screenWidth = 1920;
    f.screenHeight = 1080;
    f.dpi = 96;
    // Bit 31 is set, so the body must show the negative decimal -2147483456.
    f.flags = int(0x800000C0u);
    f.company = "Fish & Chips";
    f.product = "Game";
    f.build = "1.0";
    return f;
}
} // namespace

TEST(HardwareStatsReport, FormValuesEscapeTheReservedBytes)
{
    // Besides plain text, the cases cover the reserved bytes, control bytes, a two-byte UTF-8
    // character that needs two escapes, and punctuation that must pass unchanged.
    const struct
    {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"1920 x 1080", "1920+x+1080"},
        {"Intel(R) Core(TM) i7", "Intel(R)+Core(TM)+i7"},
        {"Fish & Chips.Game", "Fish+%26+Chips.Game"},
        {"@&;:<>=?\"'/\\!#%+", "%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b"},
        {"a\tb\x7F", "a%09b%7f"},
        {"\xC3\xA9", "%c3%a9"},
        {"-_.~*$,", "-_.~*$,"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlEncodeFormValue(c.text), c.encoded) << c.text;
}

TEST(HardwareStatsReport, TheBodyListsItsPairsInOrderWithTheSaltedDigest)
{
    // MD5("salt-os-cpu-gfx-vendor-ver"), from another implementation.
    EXPECT_EQ(ComputeHardwareStatsDigest("salt-", Facts()), "9bb5923327ff8e531aa149064fd20d73");
    // The whole body is compared, so a missing pair, a changed order or a lost "&" shows up.
    EXPECT_EQ(BuildHardwareStatsReport(Facts(), "salt-"),
              "os=os-&cpu=cpu-&gfxname=gfx-&gfxvendor=vendor-&gfxversion=ver&gfxdriver=1.2&gfxshader=45&gfxapi=17"
              "&gfxtex=3&gfxrt=5&gfxflags=7&cpucount=8&cpufreq=3000&ram=16384&vram=512&screen=1920+x+1080&dpi=96"
              "&platform=2&flags=-2147483456&hash=9bb5923327ff8e531aa149064fd20d73&appId=Fish+%26+Chips.Game"
              "&quelt=5.3.1p2&build=1.0");
    // Both optional pairs are turned round: gfxapi has to vanish and projectId has to appear, as
    // the last 18 characters of the body.
    HardwareStatsFacts noDevice = Facts();
    noDevice.hasDevice = false;
    noDevice.projectId = "abc-123";
    const std::string body = BuildHardwareStatsReport(noDevice, "salt-");
    EXPECT_EQ(body.find("&gfxapi="), std::string::npos);
    EXPECT_EQ(body.substr(body.size() - 18), "&projectId=abc-123");
}

TEST_F(HardwareStatsReportTest, TheFlagReadsYesNoOrTheDefault)
{
    // Asked with both defaults while nothing is stored, to show that the default itself comes
    // back.
    EXPECT_FALSE(GetStandaloneStatsFlag("StandaloneStatsDone", false));
    EXPECT_TRUE(GetStandaloneStatsFlag("StandaloneStatsDone", true));
    // Each stored value is then read with the opposite default, so the right answer can only come
    // from the registry.
    SetStandaloneStatsFlag("StandaloneStatsDone", true);
    EXPECT_TRUE(GetStandaloneStatsFlag("StandaloneStatsDone", false));
    SetStandaloneStatsFlag("StandaloneStatsDone", false);
    EXPECT_FALSE(GetStandaloneStatsFlag("StandaloneStatsDone", true));
}

TEST_F(HardwareStatsReportTest, OneReportPerUserAndNoneInBatchOrWithoutAHost)
{
    WebTestServer server([](const WebTestServer::Request&, WebTestServer::Connection& c) { c.Respond(200, "ok"); });
    WWWCurl* download = nullptr;

    SendHardwareStatsReport(&download, true, true);
    EXPECT_EQ(download, nullptr) << "no host, no report";
    EXPECT_FALSE(GetStandaloneStatsFlag("StandaloneStatsDone", false));

    // False selects plain http, which this local server speaks.
    SetHardwareStatsHost("127.0.0.1:" + std::to_string(server.Port()), false);
    SendHardwareStatsReport(&download, false, true);
    EXPECT_EQ(download, nullptr) << "batch mode sends nothing";
    SendHardwareStatsReport(&download, true, false);
    EXPECT_EQ(download, nullptr) << "nor a game without analytics";
    // A refused send must not use up the one report, or the next call would send nothing.
    EXPECT_FALSE(GetStandaloneStatsFlag("StandaloneStatsDone", false)) << "and the flag stays unset";

    SendHardwareStatsReport(&download, true, true);
    ASSERT_NE(download, nullptr);
    EXPECT_TRUE(GetStandaloneStatsFlag("StandaloneStatsDone", false)) << "set before the report goes";
    // Waits so that the server has the request on record before the list is read below.
    download->BlockUntilDone();
    download->Release();
    // The variable still holds the released pointer; the send sets it to null first, which makes
    // the check below meaningful.
    SendHardwareStatsReport(&download, true, true);
    EXPECT_EQ(download, nullptr) << "a second start sends nothing";

    const auto seen = server.Requests();
    // Five sends so far, and only the fourth may have reached the server.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/HWStats.cgi");
    EXPECT_EQ(seen[0].Header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen[0].body.rfind("os=", 0), 0u);
    EXPECT_NE(seen[0].body.find("&quelt=5.3.1p2"), std::string::npos);

    // Deleting the value makes it send again.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Quelt\\QueltStandalone", 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    // Only the value goes, the key stays, so the query fails and the flag falls back to its
    // default of false.
    RegDeleteValueA(key, "StandaloneStatsDone");
    RegCloseKey(key);
    SendHardwareStatsReport(&download, true, true);
    ASSERT_NE(download, nullptr);
    download->BlockUntilDone();
    download->Release();
    EXPECT_EQ(server.Requests().size(), 2u);
}
