/*
 * Gives each screen test a known starting point by resetting process-wide state before and after
 * it. A test describes its monitors, and the fixture installs them as the layout and rebuilds the
 * display table from it.
 */
#pragma once
// The screen tests' fixture: a display layout of their own, preferences in
// memory, a fresh display table and no switch back-ends. Tests only.

#include "Compat/Win32/Win32Monitors.h"
#include "Runtime/Core/Logging/FatalErrorDetails.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Platform/Windows/Displays.h"
#include "Runtime/Platform/Windows/PlayerCommandLine.h"
#include "Runtime/Platform/Windows/ScreenManagerWin.h"
#include "Runtime/Player/Services/IPlayerPrefs.h"
#include "Runtime/Player/Services/MemoryPlayerPrefs.h"

#include <gtest/gtest.h>

#include <vector>

inline MonitorForTests TestMonitor(int x, int y, int width, int height, bool primary,
                                   std::vector<DisplayModeForTests> modes = {})
{
    MonitorForTests monitor;
    monitor.x = x;
    monitor.y = y;
    monitor.primary = primary;
    monitor.current = {width, height, 32, 60, 1};
    // Without a list, the current mode is the only one offered. A given list is used as it is, so
    // the current mode is not added to it.
    monitor.modes = modes.empty() ? std::vector<DisplayModeForTests>{monitor.current} : modes;
    return monitor;
}

class ScreenLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetPlayerPrefs(&m_Prefs);
        ResetPlayerCommandLineOptions();
        ResetDisplaysForTests();
        FreeFatalErrorDetails();
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        SetScreenSwitchBackends({});
        SetDisplayLayoutForTests(nullptr);
        ResetDisplaysForTests();
        ResetPlayerCommandLineOptions();
        FreeFatalErrorDetails();
        // The preferences are a member of the fixture, so the global pointer has to go before the
        // object does.
        SetPlayerPrefs(nullptr);
    }
    // The layout, and the display table built from it.
    void UseLayout(const DisplayLayoutForTests& layout)
    {
        SetDisplayLayoutForTests(&layout);
        // The old table is dropped after the new layout is in place and before initialization
        // reads it.
        ResetDisplaysForTests();
        InitializeDisplays();
    }
    void UseMonitors(std::vector<MonitorForTests> monitors)
    {
        DisplayLayoutForTests layout;
        layout.monitors = std::move(monitors);
        UseLayout(layout);
    }
    MemoryPlayerPrefs m_Prefs;
};
