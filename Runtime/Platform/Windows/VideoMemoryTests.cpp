/*
 * Checks how much video memory is reported for a monitor's adapter, how that amount limits
 * anti-aliasing, and how the display driver's name and version are read. The memory tests put a
 * made-up display layout in force first and query it afterwards. The driver tests write a device
 * map value, a device key and a driver file, which the lookup then follows from one to the next.
 * Both also go through the hooks by which the OpenGL device asks the shell; a hook outlives the
 * test that installs it, so each such test clears it again.
 */
#include "Runtime/Platform/Windows/VideoMemory.h"

#include "Runtime/GfxDevice/OpenGL/ContextGL.h"
#include "Runtime/Platform/Windows/PlayerMessageLoop.h"
#include "Runtime/Platform/Windows/Registry/RegistryUtilities.h"
#include "Runtime/Platform/Windows/ScreenLayoutForTests.h"
#include "Runtime/Platform/Windows/VersionResourceForTests.h"

#include "Compat/Win32/RegistryForTests.h"

#include <cstdio>

#include <string>

namespace
{
typedef ScreenLayoutTest VideoMemoryTest;

TEST(VideoMemoryFitTest, SamplesFitTheBudget)
{
    // The KB figures below come to 5 bytes per sample plus 4 per pixel: 1920 x 1080 is 2025 KB per
    // byte, so 8 samples take 44 x 2025 = 89100 KB and 4 samples 24 x 2025 = 48600 KB. Where no
    // multisampling fits, or none was asked for, the answer is 0 and not 1. By the same count the
    // last row needs about 5.4 billion KB, more than 32 bits hold.
    const struct
    {
        int videoMB, width, height, samples, expected;
    } cases[] = {
        // 89100 KB at 8 samples: under 1 GB's 256 MB budget.
        {1024, 1920, 1080, 8, 8},
        // 128 MB: a 64 MB budget, 8 samples fall to 4 (48600 KB).
        {128, 1920, 1080, 8, 4},
        {32, 1920, 1080, 8, 0},
        {1024, 1920, 1080, 1, 0},
        {1024, 1920, 1080, 0, 0},
        {1024, 16384, 16384, 4096, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitAntiAliasingToVideoMemoryKB(c.videoMB * 1024, c.width, c.height, 4, 4, 1, c.samples), c.expected)
            << c.videoMB << " MB, " << c.samples;
}

TEST_F(VideoMemoryTest, DxgiThenFallback)
{
    // Small dedicated memory is topped up from shared memory: 128 MB plus 1024 of the 2048 MB
    // shared gives 1152. With 512 MB dedicated the shared part is left out, and without dedicated
    // memory the system or shared amount counts by itself. An adapter that reports nothing gets
    // the same 64 MB fallback as a system without DXGI, whatever the layout says.
    const struct
    {
        uint64_t dedicatedVideo, dedicatedSystem, shared;
        bool dxgi;
        int mb;
        const char* source;
    } cases[] = {
        {128ull << 20, 0, 2048ull << 20, true, 1152, "DXGI"},
        {512ull << 20, 0, 2048ull << 20, true, 512, "DXGI"},
        {0, 64ull << 20, 0, true, 64, "DXGI"},
        {0, 0, 256ull << 20, true, 256, "DXGI"},
        {0, 0, 0, true, 64, "fallback"},
        {1024ull << 20, 0, 0, false, 64, "fallback"},
    };
    for (const auto& c : cases)
    {
        DisplayLayoutForTests layout;
        layout.monitors = {TestMonitor(0, 0, 1920, 1080, true)};
        layout.dedicatedVideoMemory = c.dedicatedVideo;
        layout.dedicatedSystemMemory = c.dedicatedSystem;
        layout.sharedSystemMemory = c.shared;
        layout.hasDxgi = c.dxgi;
        UseLayout(layout);
        const char* source = nullptr;
        EXPECT_EQ(GetVideoMemoryMB(MonitorFromWindow(GetDesktopWindow(), MONITOR_DEFAULTTOPRIMARY), &source), c.mb);
        // Wrapped in std::string so that the text is compared and not the two pointers.
        EXPECT_EQ(std::string(source), c.source);
        EXPECT_EQ(GetLiveDxgiObjectCountForTests(), 0) << "every interface released";
    }
    // A monitor no output shows.
    uint64_t video = 1, system = 1, shared = 1;
    // The three values start at 1, so a sum of 0 shows that a failed query clears them and does
    // not leave them as they were.
    EXPECT_EQ(GetDxgiAdapterMemory(reinterpret_cast<HMONITOR>(uintptr_t(99)), &video, &system, &shared), E_FAIL);
    EXPECT_EQ(video + system + shared, 0u);
}
// The shell's screen answers the OpenGL device's video memory question
// with the primary monitor's adapter.
TEST_F(VideoMemoryTest, TheShellAnswersTheOpenGLDevicesQuery)
{
    EXPECT_EQ(QueryVideoMemoryMB(), 1024) << "nothing installed";
    DisplayLayoutForTests layout;
    layout.monitors = {TestMonitor(0, 0, 1920, 1080, true)};
    layout.dedicatedVideoMemory = 128ull << 20;
    layout.sharedSystemMemory = 2048ull << 20;
    UseLayout(layout);
    // Drops the display table, so the count checked below can only come from building the screen
    // manager.
    ResetDisplaysForTests();
    ScreenManager* screen = CreateScreenManagerWin();
    EXPECT_EQ(GetDisplayCount(), 1) << "the table is built with the screen";
    // 128 MB dedicated plus 1024 MB of the shared memory, as in the first row of the DXGI table;
    // the 1024 from before the screen existed is gone.
    EXPECT_EQ(QueryVideoMemoryMB(), 1152);
    // The hooks stay set after the screen is gone. They are cleared by hand because the "nothing
    // installed" checks in this suite fail if one is left over.
    delete screen;
    SetVideoMemoryQuery(nullptr);
    SetDisplayDriverQuery(nullptr);
    SetFitAntiAliasingToVideoMemory(nullptr);
    GetPlayerWindowServices() = GetDefaultPlayerWindowServices();
}

// The display driver: the first video device's registry key, its installed
// driver names and the version resource of the first name's ".dll".
class DisplayDriverInfoTest : public ::testing::Test
{
protected:
    // Writes one string value as little-endian UTF-16 bytes. RegCreateKeyW opens a key that
    // already exists, so a second call with the same name replaces the value, which the failure
    // test uses to move on step by step. The one terminator added here also closes a multi-string
    // whose last name already ends in its own.
    void SetKeyValue(HKEY root, const char16_t* subKey, const char16_t* name, DWORD type, const std::u16string& text)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyW(root, subKey, &key), ERROR_SUCCESS);
        std::vector<BYTE> data;
        // Stored with the terminator, as Windows writes a string.
        for (char16_t unit : text + std::u16string(1, u'\0'))
            data.push_back(BYTE(unit & 0xFF)), data.push_back(BYTE(unit >> 8));
        ASSERT_EQ(RegSetValueExW(key, name, 0, type, data.data(), DWORD(data.size())), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // A driver file in the registry's temporary folder; its name without
    // ".dll".
    std::string WriteDriver(const uint16_t version[4])
    {
        using namespace version_resource_for_tests;
        // The name is fixed, so a second call in the same test overwrites the first driver; the
        // version loop at the end relies on that.
        const std::string base = m_Registry.Parent() + "/qdriver";
        const Bytes bytes = PortableExecutable(VersionResource(u"040904b0", u"Display", version));
        FILE* f = std::fopen((base + ".dll").c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return base;
    }
    // Widens byte by byte, which is right for ASCII paths only.
    static std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

    // Also lends its parent folder for the driver files. The test framework builds a new fixture
    // for each test, so no values carry over between them.
    TestRegistryFolder m_Registry;
};

TEST_F(DisplayDriverInfoTest, ReadsTheFirstDriversFileVersion)
{
    const uint16_t version[4] = {27, 21, 14, 5239};
    const std::string driver = WriteDriver(version);
    // The device map names the device key by its kernel path; the lookup has to turn that into the
    // path below HKEY_LOCAL_MACHINE that the check on the key expects.
    SetKeyValue(HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\VIDEO", u"\\Device\\Video0", REG_SZ,
                u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\{1}\\0000");
    const char16_t* deviceKey = u"SYSTEM\\CurrentControlSet\\Control\\Video\\{1}\\0000";
    // A multi-string: the first name is the file, the whole value the name.
    SetKeyValue(HKEY_LOCAL_MACHINE, deviceKey, u"InstalledDisplayDrivers", REG_MULTI_SZ,
                Wide(driver) + std::u16string(1, u'\0') + u"other" + std::u16string(1, u'\0'));
    QueltStr key, name;
    uint64_t packed = 0;
    ASSERT_TRUE(GetDisplayDriverInfo(&key, &name, &packed));
    EXPECT_EQ(key, "SYSTEM\\CurrentControlSet\\Control\\Video\\{1}\\0000");
    // Compared through c_str(), which stops at the first terminator and so sees the first name of
    // the multi-string only.
    EXPECT_EQ(std::string(name.c_str()), driver);
    // The low half holds major and minor, the high half the other two parts: 27.21.14.5239 packs
    // to 0x000E1477001B0015.
    EXPECT_EQ(packed, (uint64_t(14u << 16 | 5239u) << 32) | (27u << 16 | 21u));
    EXPECT_TRUE(GetDisplayDriverInfo(nullptr, nullptr, nullptr)) << "every out value may be null";
    std::string line;
    ASSERT_TRUE(FormatDisplayDriverInfo(line));
    EXPECT_EQ(line, driver + " 27.21.14.5239");

    // The OpenGL device's banner asks the shell once it is installed.
    std::string banner;
    EXPECT_FALSE(QueryDisplayDriverLine(banner)) << "nothing installed";
    SetDisplayDriverQuery(&FormatDisplayDriverInfo);
    EXPECT_TRUE(QueryDisplayDriverLine(banner));
    EXPECT_EQ(banner, line);
    SetDisplayDriverQuery(nullptr);
}

TEST_F(DisplayDriverInfoTest, AnswersFalseWhenAStepFindsNothing)
{
    // Each registry write below supplies what the lookup before it lacked, so every check fails
    // one step further along; the order of the blocks matters.
    const char16_t* deviceKey = u"SYSTEM\\CurrentControlSet\\Control\\Video\\{2}\\0000";
    const std::u16string devicePath = u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\{2}\\0000";
    QueltStr key;
    EXPECT_FALSE(GetDisplayDriverInfo(&key, nullptr, nullptr)) << "no Video0";
    SetKeyValue(HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\VIDEO", u"\\Device\\Video0", REG_SZ,
                u"\\Registry\\Machine\\System\\ControlSet001\\Video");
    EXPECT_FALSE(GetDisplayDriverInfo(&key, nullptr, nullptr)) << "no CurrentControlSet in the path";
    SetKeyValue(HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\VIDEO", u"\\Device\\Video0", REG_SZ, devicePath);
    EXPECT_FALSE(GetDisplayDriverInfo(&key, nullptr, nullptr)) << "no InstalledDisplayDrivers";
    EXPECT_EQ(key, "SYSTEM\\CurrentControlSet\\Control\\Video\\{2}\\0000") << "the key is handed back already";
    SetKeyValue(HKEY_LOCAL_MACHINE, deviceKey, u"InstalledDisplayDrivers", REG_SZ,
                Wide(m_Registry.Parent() + "/missing"));
    QueltStr name;
    EXPECT_FALSE(GetDisplayDriverInfo(nullptr, &name, nullptr)) << "no driver file";
    // The name is filled in although the call answers false, as the key was above.
    EXPECT_EQ(std::string(name.c_str()), m_Registry.Parent() + "/missing");

    // A version whose major or minor part is 0 does not count.
    const uint16_t versions[][4] = {{10, 0, 10586, 0}, {0, 3, 1, 1}};
    for (const auto& version : versions)
    {
        SetKeyValue(HKEY_LOCAL_MACHINE, deviceKey, u"InstalledDisplayDrivers", REG_SZ, Wide(WriteDriver(version)));
        // A value no version here packs to, so a write on the failing path would show.
        uint64_t packed = 7;
        EXPECT_FALSE(GetDisplayDriverInfo(nullptr, nullptr, &packed)) << version[0] << "." << version[1];
        EXPECT_EQ(packed, 7u) << "untouched";
    }
}
} // namespace
