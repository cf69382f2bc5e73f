#pragma once
// The demo started in this process as the player starts it in batch mode
// (the only start without a display), on the device the table makes for the
// game's first graphics API; a derived fixture puts its own factory into the
// table first. The engine starts once a process: CTest runs each test in
// its own.

#include "Compat/Win32/Win32Text.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Objects/Behaviours/GlobalEventQueue.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Platform/Windows/BatchModeWindow.h"
#include "Runtime/Platform/Windows/PlayerWinMain.h"
#include "Runtime/Player/GfxDeviceSetup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/GameBuilder/CommandRunForTests.h"

#include <gtest/gtest.h>

class DemoGameInProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // After another test started the engine (a run of the whole
        // executable by hand) this one cannot.
        static bool started = false;
        if (started || Object::ClassIDToRTTI(ClassID(GameObject)) != nullptr)
            GTEST_SKIP() << "the player starts once a process; run this test on its own";
        started = true;
        const QueltStr data = QueltStr((m_Folder / "Demo_Data").c_str());
        const CommandRun built = RunBuilderProgram(m_Folder, {"demo", data.c_str()});
        ASSERT_EQ(built.code, 0) << built.err;

        // What the early start-up gives a player that the test process lacks.
        if (GetGlobalEventQueue() == nullptr)
            CreateGlobalEventQueue();
        if (!IsFileSystemCreated())
            CreateFileSystem();
        gBatchMode = true;
        ASSERT_TRUE(PlayerInitEngineNoGraphics(data));
        m_Window = CreateBatchModeWindow(u"Quelt Demo");
        ASSERT_NE(m_Window, nullptr);
        ASSERT_TRUE(GetScreenManager().SetWindow(m_Window->window));
        ASSERT_TRUE(PlayerInitEngineGraphics());
        m_EngineStarted = true;
    }
    // After the engine has started: the first level and the running state.
    void BeginPlaying()
    {
        BeginFirstLevel();
        SendPauseAndFocusMessages();
        gPlayerIsRunning = true;
    }
    void TearDown() override
    {
        if (m_EngineStarted)
            FinishPlayerShutdown();
        if (m_Window != nullptr)
            DestroyBatchModeWindow(m_Window);
    }

    TestFolder m_Folder;
    LogCapture m_Log;
    BatchModeWindowCell* m_Window = nullptr;
    bool m_EngineStarted = false;
};
