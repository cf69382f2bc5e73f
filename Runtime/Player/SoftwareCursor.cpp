#include "Runtime/Player/SoftwareCursor.h"

#include "Runtime/Player/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Player/Services/ISoftwareCursor.h"

#include <cmath>

ScreenDrawingMatrixState::ScreenDrawingMatrixState(GfxDevice& device) : m_Device(device)
{
    GetScreenDrawing().GetDeviceMatrices(m_World, m_View, m_Projection);
}

ScreenDrawingMatrixState::~ScreenDrawingMatrixState()
{
    GetScreenDrawing().RestoreDeviceMatrices(m_World, m_View, m_Projection);
}

void DrawSoftwareCursor()
{
    Texture* texture = GetSoftwareCursorTexture();
    if (texture == nullptr)
        return;
    if (!GetScreenManager().GetShowCursor())
        return;
    // Called with the device ready; a paint before it exists draws nothing.
    if (!IsGfxDeviceCreated())
        return;
    ScreenDrawingMatrixState saved(GetGfxDevice());
    LoadFullScreenPixelMatrix();

    const Vector2f mouse = GetCursorState().GetMousePosition();
    const Vector2f hotspot = GetCursorHotspot();
    const ColorRGBA32 color(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    IScreenDrawing& drawing = GetScreenDrawing();
    // Truncated toward zero; the negative height draws downward from y, so
    // the hotspot lands on the mouse.
    const Rectf rect(std::trunc(mouse.x - hotspot.x), std::trunc(mouse.y + hotspot.y),
                     float(drawing.GetTextureGLWidth(*texture)), -float(drawing.GetTextureGLHeight(*texture)));
    DrawGUITextureDefault(rect, texture, color, nullptr);
}
