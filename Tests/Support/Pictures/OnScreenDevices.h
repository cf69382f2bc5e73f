#pragma once
// The devices a picture test of a described game plays it on, one test
// each: the OpenGL Core device, and the Direct3D 11 device (our layer over
// vkd3d) with the Vulkan validation layer on, whose log must show that
// device made and nothing refused or reported.

#include "Runtime/GfxDevice/D3D12/D3D12ValidationMessagesForTests.h"
#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/WindowCapture.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

namespace on_screen_game
{
struct OnScreenDevice
{
    const char* name;
    const char* option;
    bool direct3d;
};

inline constexpr OnScreenDevice kCoreAndDirect3D11[] = {{"Core", "-force-glcore", false},
                                                        {"Direct3D11", "-force-d3d11", true}};

// The test's name shows the device.
inline void PrintTo(const OnScreenDevice& device, std::ostream* out)
{
    *out << device.name;
}

inline std::string OnScreenDeviceName(const ::testing::TestParamInfo<OnScreenDevice>& info)
{
    return info.param.name;
}

// Before the player starts: the validation layer for a Direct3D device.
inline void PrepareOnScreenDevice(const OnScreenDevice& device)
{
    if (device.direct3d)
        setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
}

// The player's log: a Direct3D 11 player made that device, refused no
// program and raised no validation message but vkd3d's own.
inline void ExpectOnScreenDeviceLog(const OnScreenDevice& device, const std::string& log)
{
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
    if (!device.direct3d)
        return;
    EXPECT_NE(log.find("Forcing GfxDevice: Direct3D 11\n"), std::string::npos) << log;
    for (const char* failure : {"D3D shader create error", "shader bytecode refused", "failed to create"})
        EXPECT_EQ(log.find(failure), std::string::npos) << failure << " in the log:\n" << log;
    EXPECT_EQ(UnexpectedD3D12ValidationMessages(log), "") << log;
}

// One described game played on the parameter's device in a window on a
// private X server: the test skips without one; Play builds the game in a
// work folder of its own, named after the stem and the device, and starts
// the player.
class OnScreenDeviceTest : public ::testing::TestWithParam<OnScreenDevice>
{
protected:
    void SetUp() override
    {
        m_Display = std::make_unique<XvfbDisplay>(640, 480);
        SKIP_WITHOUT_XVFB(*m_Display);
        setenv("DISPLAY", m_Display->GetName().c_str(), 1);
        PrepareOnScreenDevice(GetParam());
    }
    // Empty, or what failed.
    std::string Play(const char* base, const std::string& stem, const char* builder, const char* game,
                     const char* player, int width, int height)
    {
        m_Work = std::make_unique<RemovedOnSuccess>(base, (stem + "-" + GetParam().name).c_str());
        if (m_Work->path.empty())
            return std::string("can not make a work folder below ") + base;
        const std::string built = BuildWindowedGame(*m_Work, builder, game, player);
        if (!built.empty())
            return built;
        m_Screen = std::make_unique<WindowCapture>(m_Display->GetName().c_str());
        if (!m_Screen->IsOpen())
            return m_Screen->GetError();
        m_Game = std::make_unique<ChildProcess>(WindowedPlayerArguments(*m_Work, width, height, {GetParam().option}));
        return m_Game->Started() ? "" : "the player did not start";
    }

    std::unique_ptr<XvfbDisplay> m_Display;
    std::unique_ptr<RemovedOnSuccess> m_Work;
    std::unique_ptr<WindowCapture> m_Screen;
    std::unique_ptr<ChildProcess> m_Game;
};
} // namespace on_screen_game
