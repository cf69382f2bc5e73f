#pragma once
// The rendering state a render outside the camera loop (a script's render,
// a render into cube faces) puts back when it is done. Main thread.

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdint>

class GfxDevice;
class RenderTexture;

struct SavedCameraRenderState
{
    RectT<int> viewport;
    RenderTexture* activeTexture = nullptr;
    bool sRGBWrite = false;
    int32_t currentCamera = 0;
    Matrix4x4f view, world, projection;
    // The depth textures the pass context shows, when it shows them.
    bool hasDepthTexture = false, hasDepthNormalsTexture = false;
    ShaderPropertyTexture depthTexture{}, depthNormalsTexture{};
};

void SaveCameraRenderState(GfxDevice& device, SavedCameraRenderState& state);
// A saved current camera that still exists is made current and set up
// again; then the device state is put back.
void RestoreCameraRenderState(GfxDevice& device, const SavedCameraRenderState& state);
