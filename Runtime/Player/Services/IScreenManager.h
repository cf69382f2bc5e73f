#pragma once
// The screen manager as the player runtime sees it: the mode asked for but
// not yet applied, the current mode, and the request of a new one. The
// platform shell installs the real one; until then a null screen with
// nothing pending and nothing to switch answers. Main thread only.

class IScreenManager
{
public:
    virtual ~IScreenManager() {}
    // The pending request: -1 for each value that is not set.
    virtual int GetRequestedWidth() const = 0;
    virtual int GetRequestedHeight() const = 0;
    virtual int GetRequestedFullScreen() const = 0;
    virtual int GetRequestedRefreshRate() const = 0;

    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual bool IsFullScreen() const = 0;
    // The refresh rate of the current resolution.
    virtual int GetCurrentRefreshRate() const = 0;

    // Applying the request recreates the back buffer with the current
    // anti-aliasing and vertical-sync settings.
    virtual void RequestScreenMode(int width, int height, bool fullScreen, int refreshRate) = 0;
};

// Never null: the null screen when nothing else is installed.
IScreenManager& GetScreenManager();
// Null puts the null screen back.
void SetScreenManager(IScreenManager* screen);
