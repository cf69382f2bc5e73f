/*
 * Sets known blink times and checks the resulting rate, for example 250 ms giving 4, then 0 giving
 * infinity.
 */
#include "Runtime/IMGUI/GUISettings.h"

#include "Compat/Win32/Win32Input.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(GUISettingsTest, TheCursorFlashSpeedIsBlinksPerSecond)
{
    // The setting outlives the test, so it is put back at the end.
    const UINT saved = GetCaretBlinkTime();
    const struct
    {
        UINT blink;
        float speed;
    } cases[] = {{500, 2.0f}, {250, 4.0f}, {530, 1000.0f / 530.0f}};
    for (const auto& c : cases)
    {
        SetCaretBlinkTime(c.blink);
        EXPECT_FLOAT_EQ(GetGUICursorFlashSpeed(), c.speed);
    }
    SetCaretBlinkTime(0);
    EXPECT_TRUE(std::isinf(GetGUICursorFlashSpeed()));
    SetCaretBlinkTime(saved);
}
