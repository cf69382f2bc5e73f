#pragma once
// The control IDs that one script or one GUI window allocated in its last
// pass, so that the same control gets the same ID in every pass. Plain data:
// script components own one each; the GUI module reads and writes it.
// Main thread only.

#include <cstdint>
#include <vector>

struct GUIControlIDEntry
{
    int32_t hint;
    int32_t id;
    bool focusable;
    float rect[4];
};

struct GUIControlIDList
{
    // 1 searching, 2 the keyboard control was met, 3 the control after it was met.
    int32_t focusWalk = 1;
    int32_t firstFocusable = -1;
    int32_t lastFocusable = -1;
    int32_t previousFocusable = -1;
    int32_t nextFocusable = -1;
    bool holdsKeyboardControl = false;
    std::vector<GUIControlIDEntry> entries;
    int32_t readPosition = 0;

    void BeginOnGUI()
    {
        focusWalk = 1;
        firstFocusable = lastFocusable = previousFocusable = nextFocusable = -1;
        holdsKeyboardControl = false;
        readPosition = 0;
    }
};
