#pragma once
// What drawing the software cursor needs of the layers above the player
// runtime, until they call it themselves: the shell's cursor state and mouse
// position (ICursorState) and the graphics layers' matrices, full-screen
// pixel projection, texture sizes and GUI texture drawing (IScreenDrawing).
// Each layer installs its part at start-up; until then stubs answer that
// there is no cursor texture and draw nothing. Main thread only.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2f.h"

class Object;
class Texture; // the graphics layer's texture; opaque here

class ICursorState
{
public:
    virtual ~ICursorState() {}
    // The cursor texture when it was set in the software mode; null when
    // none is set or it was set in the hardware mode.
    virtual Texture* GetSoftwareCursorTexture() = 0;
    // Pixels from the texture's top-left corner, y downward.
    virtual Vector2f GetCursorHotspot() = 0;
    // The input manager's mouse position: screen pixels from the bottom-left
    // of the client area, y upward.
    virtual Vector2f GetMousePosition() = 0;
};

class IScreenDrawing
{
public:
    virtual ~IScreenDrawing() {}
    virtual void GetDeviceMatrices(Matrix4x4f& world, Matrix4x4f& view, Matrix4x4f& projection) = 0;
    // Sets projection, view and world, in that order, and recomputes the
    // device's frustum planes.
    virtual void RestoreDeviceMatrices(const Matrix4x4f& world, const Matrix4x4f& view,
                                       const Matrix4x4f& projection) = 0;
    // Viewport over the whole screen, orthographic (0, width, 0, height,
    // -1, 100) projection and identity view.
    virtual void LoadFullScreenPixelMatrix() = 0;
    virtual int GetTextureGLWidth(Texture& texture) = 0;
    virtual int GetTextureGLHeight(Texture& texture) = 0;
    // The whole texture into the screen rectangle, zero borders.
    virtual void DrawGUITextureDefault(const Rectf& screenRect, Texture* texture, ColorRGBA32 color,
                                       Object* material) = 0;
};

// Never null: the stubs when nothing is installed. Null puts them back.
ICursorState& GetCursorState();
void SetCursorState(ICursorState* state);
IScreenDrawing& GetScreenDrawing();
void SetScreenDrawing(IScreenDrawing* drawing);

// The shell's and graphics layers' operations under their own names.
Texture* GetSoftwareCursorTexture();
Vector2f GetCursorHotspot();
void LoadFullScreenPixelMatrix();
void DrawGUITextureDefault(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Object* material);
