#include "Runtime/Platform/Windows/VideoMemory.h"

#include "Runtime/GfxDevice/OpenGL/ContextGL.h"
#include "Runtime/Platform/Windows/PlayerMessageLoop.h"
#include "Runtime/Platform/Windows/ScreenLayoutForTests.h"

#include <string>

namespace
{
typedef ScreenLayoutTest VideoMemoryTest;

TEST(VideoMemoryFitTest, SamplesFitTheBudget)
{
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
        EXPECT_EQ(std::string(source), c.source);
        EXPECT_EQ(GetLiveDxgiObjectCountForTests(), 0) << "every interface released";
    }
    // A monitor no output shows.
    uint64_t video = 1, system = 1, shared = 1;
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
    ResetDisplaysForTests();
    ScreenManager* screen = CreateScreenManagerWin();
    EXPECT_EQ(GetDisplayCount(), 1) << "the table is built with the screen";
    EXPECT_EQ(QueryVideoMemoryMB(), 1152);
    delete screen;
    SetVideoMemoryQuery(nullptr);
    SetFitAntiAliasingToVideoMemory(nullptr);
    GetPlayerWindowServices() = GetDefaultPlayerWindowServices();
}
} // namespace
