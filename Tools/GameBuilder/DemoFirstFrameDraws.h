#pragma once
// The draws of the demo scene's first frame, in order, as the recording
// device sees them: the list the device back-ends' own runs of the demo are
// compared with. Positions are the drawn objects' world positions; the
// program is the shader's pass, the textures those its values bind.

#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ShaderLang/ShaderPass.h"

#include <cstdint>

struct DemoGoldenDraw
{
    const char* mesh;
    const char* material;
    ShaderLang::PassType lightMode;
    uint32_t indexCount;
    Vector3f worldPosition;
    GfxPrimitiveType topology;
    const char* shader;
    int pass;
    const char* texture;
};

inline const DemoGoldenDraw kDemoFirstFrameDraws[] = {
    {"Cube.fbx", "Cube Material", ShaderLang::kPassForwardBase, 36, Vector3f(0, 0, 0), kPrimitiveTriangles, "Quelt/Lit",
     0, "Cube Texture"},
};
