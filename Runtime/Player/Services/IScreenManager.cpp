#include "Runtime/Player/Services/IScreenManager.h"

namespace
{
class NullScreenManager : public IScreenManager
{
public:
    int GetRequestedWidth() const override { return -1; }
    int GetRequestedHeight() const override { return -1; }
    int GetRequestedFullScreen() const override { return -1; }
    int GetRequestedRefreshRate() const override { return -1; }
    int GetWidth() const override { return 0; }
    int GetHeight() const override { return 0; }
    bool IsFullScreen() const override { return false; }
    int GetCurrentRefreshRate() const override { return 0; }
    void RequestScreenMode(int, int, bool, int) override {}
};

NullScreenManager gNullScreenManager;
IScreenManager* gScreenManager = nullptr;
} // namespace

IScreenManager& GetScreenManager()
{
    return gScreenManager != nullptr ? *gScreenManager : gNullScreenManager;
}

void SetScreenManager(IScreenManager* screen)
{
    gScreenManager = screen;
}
