/*
 * Holds two separately installed services, one for the cursor and one for drawing, each behind a
 * pointer that is null until set. The getters choose between the installed object and its stub on
 * every call, so an install or removal takes effect at the next call. The free functions at the
 * end forward through those getters.
 */
#include "Runtime/Player/Services/ISoftwareCursor.h"

namespace
{
class StubCursorState : public ICursorState
{
public:
    Texture* GetSoftwareCursorTexture() override { return nullptr; }
    Vector2f GetCursorHotspot() override { return Vector2f(); }
    Vector2f GetMousePosition() override { return Vector2f(); }
};

class StubScreenDrawing : public IScreenDrawing
{
public:
    void GetDeviceMatrices(Matrix4x4f& world, Matrix4x4f& view, Matrix4x4f& projection) override
    {
        // Identity gives a caller that saves the matrices defined values even with no drawing
        // layer.
        world.SetIdentity();
        view.SetIdentity();
        projection.SetIdentity();
    }
    void RestoreDeviceMatrices(const Matrix4x4f&, const Matrix4x4f&, const Matrix4x4f&) override {}
    void LoadFullScreenPixelMatrix() override {}
    int GetTextureGLWidth(Texture&) override { return 0; }
    int GetTextureGLHeight(Texture&) override { return 0; }
    void DrawGUITextureDefault(const Rectf&, Texture*, ColorRGBA32, Object*) override {}
};

StubCursorState gStubCursorState;
StubScreenDrawing gStubScreenDrawing;
ICursorState* gCursorState = nullptr;
IScreenDrawing* gScreenDrawing = nullptr;
} // namespace

ICursorState& GetCursorState()
{
    // A reference kept across SetCursorState still points to the former object, so fetch it anew.
    return gCursorState != nullptr ? *gCursorState : gStubCursorState;
}

void SetCursorState(ICursorState* state)
{
    gCursorState = state;
}

IScreenDrawing& GetScreenDrawing()
{
    return gScreenDrawing != nullptr ? *gScreenDrawing : gStubScreenDrawing;
}

void SetScreenDrawing(IScreenDrawing* drawing)
{
    gScreenDrawing = drawing;
}

Texture* GetSoftwareCursorTexture()
{
    return GetCursorState().GetSoftwareCursorTexture();
}

Vector2f GetCursorHotspot()
{
    return GetCursorState().GetCursorHotspot();
}

void LoadFullScreenPixelMatrix()
{
    GetScreenDrawing().LoadFullScreenPixelMatrix();
}

void DrawGUITextureDefault(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Object* material)
{
    GetScreenDrawing().DrawGUITextureDefault(screenRect, texture, color, material);
}
