#pragma once
// Reading a program's window back from the X server (Xvfb in the tests):
// the display from $DISPLAY, the mapped top-level window of the largest area
// (there is no window manager on the private X server, so a program's window is a
// child of the root), and its pixels as RGBA. X errors of a window that goes
// away while it is read are ignored. One thread.

#include "Tests/Support/Pictures/PictureCompare.h"

#include <string>

typedef struct _XDisplay Display;

class WindowCapture
{
public:
    // The display of that name, else the one $DISPLAY names.
    explicit WindowCapture(const char* displayName = nullptr);
    ~WindowCapture();
    WindowCapture(const WindowCapture&) = delete;
    WindowCapture& operator=(const WindowCapture&) = delete;

    // False with the reason when no display is named or its server does
    // not answer.
    bool IsOpen() const { return m_Display != nullptr; }
    const std::string& GetError() const { return m_Error; }

    // 0 when no window is mapped.
    unsigned long FindLargestMappedWindow() const;
    // Empty (width 0) when the window is gone or not viewable.
    PictureImage Capture(unsigned long window) const;
    // The largest mapped window's pixels; empty when there is none.
    PictureImage CaptureLargestWindow() const;

    // For tests that open windows of their own on the same server.
    Display* GetDisplay() const { return m_Display; }

private:
    Display* m_Display = nullptr;
    std::string m_Error;
};
