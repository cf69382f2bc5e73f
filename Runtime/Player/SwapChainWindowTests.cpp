#include "Runtime/Player/SwapChainWindow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
// Without a window there is no X11 window to make a swap chain on: the sizes
// fall back and the back-end's own message is printed, whichever pointers
// the caller passes.
TEST(SwapChainWindow, NoWindowFallsBackAndSaysWhichBackEnd)
{
    const struct
    {
        const char* backEnd;
        bool withSizes;
    } cases[] = {{"d3d11", true}, {"d3d12", true}, {"d3d12", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.backEnd << " " << c.withSizes);
        int color = -1, front = -1, depth = -1, samples = -1;
        SwapChainX11Window found;
        found.display = &color;
        found.window = 7;
        testing::internal::CaptureStdout();
        const bool ok = c.withSizes
                            ? FindSwapChainX11Window(nullptr, c.backEnd, &found, &color, &front, &depth, &samples)
                            : FindSwapChainX11Window(nullptr, c.backEnd, &found, nullptr, nullptr, nullptr, nullptr);
        std::fflush(stdout);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(ok);
        EXPECT_EQ(found.window, 0u);
        EXPECT_EQ(printed, std::string(c.backEnd) + ": the window has no X11 window for the swap chain.\n");
        const int expectedBytes = c.withSizes ? 4 : -1;
        EXPECT_EQ(color, expectedBytes);
        EXPECT_EQ(front, expectedBytes);
        EXPECT_EQ(depth, expectedBytes);
        EXPECT_EQ(samples, c.withSizes ? 0 : -1);
    }
}
} // namespace
