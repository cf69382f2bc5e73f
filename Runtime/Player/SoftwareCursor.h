#pragma once
// The software cursor: the cursor texture drawn by the player at the mouse
// position over each frame, and the scoped save of the device matrices it
// draws inside. Main thread, with the graphics device ready to draw.

#include "Runtime/Core/Math/Matrix4x4f.h"

class GfxDevice;

// Saves the device's world, view and projection matrices through the screen
// drawing service; the end of the scope restores them (projection, view,
// world).
class ScreenDrawingMatrixState
{
public:
    explicit ScreenDrawingMatrixState(GfxDevice& device);
    ~ScreenDrawingMatrixState();
    ScreenDrawingMatrixState(const ScreenDrawingMatrixState&) = delete;
    ScreenDrawingMatrixState& operator=(const ScreenDrawingMatrixState&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// Draws the software cursor texture, when one is set and the cursor is
// visible, with its hotspot on the mouse position.
void DrawSoftwareCursor();
