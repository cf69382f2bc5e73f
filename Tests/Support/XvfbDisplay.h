#pragma once
// A private X server for a test: Xvfb on a free display number (it picks one
// itself and reports it), stopped with the object. Where Xvfb is missing or
// does not come up within a few seconds, the display is empty and the test
// skips with the reason.

#include <string>
#include <sys/types.h>

class XvfbDisplay
{
public:
    XvfbDisplay(int width = 320, int height = 240);
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool IsRunning() const { return !m_Name.empty(); }
    // ":<number>", empty when not running.
    const std::string& GetName() const { return m_Name; }
    // Why it is not running.
    const std::string& GetError() const { return m_Error; }

private:
    pid_t m_Pid = -1;
    std::string m_Name;
    std::string m_Error;
};

// Skips the current test when the server is not running.
#define SKIP_WITHOUT_XVFB(display)                                                                                     \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(display).IsRunning())                                                                                    \
            GTEST_SKIP() << "no X server for the test: " << (display).GetError();                                      \
    } while (0)
