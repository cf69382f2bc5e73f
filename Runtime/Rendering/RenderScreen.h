#pragma once
// What cameras and the render manager read of the screen and the displays.
// The rendering core sits below the player shell, so the shell installs its
// screen here at start-up; until then a screen of 0 x 0 with one active
// display and no stereo answers. Main thread only.

class IRenderScreen
{
public:
    virtual ~IRenderScreen() {}
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual bool IsStereoscopic() const { return false; }
    virtual int GetDisplayCount() const { return 1; }
    // False beyond the displays; display 0 is the screen.
    virtual bool GetDisplaySize(int index, int& width, int& height) const
    {
        if (index != 0)
            return false;
        width = GetWidth();
        height = GetHeight();
        return true;
    }
    virtual bool IsDisplayActive(int index) const { return index == 0; }
};

// Never null.
IRenderScreen& GetRenderScreen();
// Null puts the default screen back.
void SetRenderScreen(IRenderScreen* screen);

// What the render loop reads of the player runtime, installed with the
// screen: the inverse frame delta time of the active time state (0 until
// installed).
typedef float (*InverseDeltaTimeFunc)();
void SetRenderInverseDeltaTimeFunc(InverseDeltaTimeFunc func);
float GetRenderInverseDeltaTime();

// The current quality level's shadow distance (0 until installed).
typedef float (*ShadowDistanceFunc)();
void SetRenderShadowDistanceFunc(ShadowDistanceFunc func);
float GetRenderShadowDistance();
