#pragma once
// A texture store over the recording API, with a texture ID map and the
// capabilities of a device level that each test may change. Tests only.

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11RecordingApiForTests.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11TextureStore.h"
#include "Runtime/GfxDevice/GraphicsCapsForTests.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace d3d11test
{
struct LoggedMessage
{
    std::string text;
    int mode;
};

inline std::vector<LoggedMessage>& LoggedMessages()
{
    static std::vector<LoggedMessage> messages;
    return messages;
}

inline void RecordLogMessage(const char* message, QueltStr&, QueltStr&, int, QueltStr&, int&, int mode, int)
{
    LoggedMessages().push_back({message, mode});
}

class D3D11StoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!GetTextureIdMap())
        {
            CreateTextureIdMap();
            m_MadeMap = true;
        }
        SetLevel(5);
        LoggedMessages().clear();
        SetLogPreprocessCallback(&RecordLogMessage);
        store = std::make_unique<TextureStoreD3D11>(api, limits);
    }
    void TearDown() override
    {
        store.reset();
        SetLogPreprocessCallback(nullptr);
        EXPECT_EQ(api.overReleases, 0);
        if (m_MadeMap)
            DestroyTextureIdMap();
    }
    // The device level of the format tables and the store (0 = 9.1).
    void SetLevel(int level) { caps->d3d11FeatureLevel = level; }
    void SetLimits(const D3D11TextureLimits& newLimits)
    {
        limits = newLimits;
        store->SetLimits(limits);
    }
    bool Logged(const std::string& part) const
    {
        for (const LoggedMessage& m : LoggedMessages())
            if (m.text.find(part) != std::string::npos)
                return true;
        return false;
    }

    ScopedGraphicsCaps caps;
    RecordingApi api;
    D3D11TextureLimits limits;
    std::unique_ptr<TextureStoreD3D11> store;

private:
    bool m_MadeMap = false;
};

// printf_console writes to the standard output until a log file is open.
class ConsoleCapture
{
public:
    ConsoleCapture() { ::testing::internal::CaptureStdout(); }
    ~ConsoleCapture()
    {
        if (!m_Taken)
            ::testing::internal::GetCapturedStdout();
    }
    const std::string& Text()
    {
        if (!m_Taken)
        {
            std::fflush(stdout);
            m_Text = ::testing::internal::GetCapturedStdout();
            m_Taken = true;
        }
        return m_Text;
    }

private:
    bool m_Taken = false;
    std::string m_Text;
};
} // namespace d3d11test
