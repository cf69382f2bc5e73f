#pragma once
// What the OpenGL tests share: a runtime folder of the test's own, the WGL
// switches undone, every context destroyed and the command line cleared at
// the end, and an X server where a test asks for one.

#include "Compat/WGL/WGL.h"
#include "Compat/Win32/Win32Display.h"
#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/GfxDevice/OpenGL/ContextGL.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

// A window of the tests' own class.
inline HWND MakeWindow(int width, int height, DWORD style = 0)
{
    static const ATOM atom = []
    {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = &DefWindowProcW;
        windowClass.lpszClassName = u"ContextGLTestWindow";
        return RegisterClassW(&windowClass);
    }();
    (void)atom;
    return CreateWindowExW(0, u"ContextGLTestWindow", u"GL", style, 0, 0, width, height, nullptr, nullptr, nullptr,
                           nullptr);
}

class ContextGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qgl-XXXXXX";
        m_Folder = mkdtemp(pattern);
        setenv("XDG_RUNTIME_DIR", m_Folder.c_str(), 1);
        SetArguments({});
    }
    void TearDown() override
    {
        while (GetActiveGraphicsContext().IsValid() && GetActiveGraphicsContext() != GetMasterGraphicsContext())
            DestroyActiveGraphicsContext();
        DestroyMasterGraphicsContext();
        WGLResetForTests();
        CloseWindowDisplay();
        m_Server.reset();
        // The arguments die with the fixture: leave no command line behind.
        SetupArgv(0, nullptr);
        ResetGLContextVersionTableForTests();
        unsetenv("XDG_RUNTIME_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }
    // The command line, program name first; kept for the test's life.
    void SetArguments(std::initializer_list<const char*> options)
    {
        m_Arguments.assign(1, "test");
        m_Arguments.insert(m_Arguments.end(), options.begin(), options.end());
        SetupArgv(int(m_Arguments.size()), m_Arguments.data());
        ResetGLContextVersionTableForTests();
    }
    bool StartServer()
    {
        m_Server = std::make_unique<XvfbDisplay>();
        return m_Server->IsRunning() && OpenWindowDisplay(m_Server->GetName().c_str());
    }

    std::string m_Folder;
    std::vector<const char*> m_Arguments;
    std::unique_ptr<XvfbDisplay> m_Server;
};

#define SKIP_WITHOUT_GL()                                                                                              \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!WGLIsAvailableForTests())                                                                                 \
            GTEST_SKIP() << "EGL makes no OpenGL context on this machine (no Mesa llvmpipe?)";                         \
    } while (0)

template <class T> T GLEntry(const char* name)
{
    return reinterpret_cast<T>(wglGetProcAddress(name));
}

inline std::string CurrentGLVersion()
{
    auto getString = GLEntry<const unsigned char* (*)(unsigned)>("glGetString");
    const unsigned char* text = getString ? getString(0x1F02) : nullptr; // GL_VERSION
    return text ? reinterpret_cast<const char*>(text) : "";
}
