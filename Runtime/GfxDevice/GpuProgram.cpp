/*
 * Decides which shader program types a renderer can make or run, using the renderer number and the
 * capabilities. CanDeviceMakeGpuProgram judges the renderer it is given, while
 * GpuProgramTypeUnsupported asks the main device and answers the other way round, with 1 for "no".
 * They share the helpers but keep separate rows that differ in places, so a change to one does not
 * reach the other. Many rows test a range of types and so depend on the order of
 * ShaderGpuProgramType.
 */
#include "Runtime/GfxDevice/GpuProgram.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
// A Direct3D 11 platform renderer this player never runs on; its rows of
// the tables are kept so that the tables read as a whole.
const int kRendererD3D11Platform = 14;

bool IsGLESOrCoreRenderer(int renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}

// Both ends count. Works only while the level constants of one family rise in order.
bool LevelIn(const GraphicsCaps& caps, int low, int high)
{
    return caps.glLevel >= low && caps.glLevel <= high;
}

// Feature level 10.0 or above: below 3 means a 9.x level.
bool IsD3D11FeatureLevel10(const GraphicsCaps& caps)
{
    return caps.d3d11FeatureLevel >= 3;
}

// A context also takes programs of lower levels in its own family: an ES 3 program passes from
// kGfxLevelES3 up to kGfxLevelES31AEP. The glCoreRuns flags admit the ES types whatever the level
// is; the core types have no such way in.
bool CanGLESOrCoreMake(int type, const GraphicsCaps& caps)
{
    switch (type)
    {
    case kShaderGpuProgramGLES31AEP:
        return LevelIn(caps, kGfxLevelES31AEP, kGfxLevelES31AEP) || caps.glCoreRunsES31Programs;
    case kShaderGpuProgramGLES31:
        return LevelIn(caps, kGfxLevelES31, kGfxLevelES31AEP) || caps.glCoreRunsES31Programs;
    case kShaderGpuProgramGLES3:
        return LevelIn(caps, kGfxLevelES3, kGfxLevelES31AEP) || caps.glCoreRunsES3Programs;
    case kShaderGpuProgramGLES:
        return LevelIn(caps, kGfxLevelES2, kGfxLevelES31AEP) || caps.glCoreRunsES2Programs;
    case kShaderGpuProgramGLCore32:
        return LevelIn(caps, kGfxLevelCore32, kGfxLevelCore45);
    case kShaderGpuProgramGLCore41:
        return LevelIn(caps, kGfxLevelCore41, kGfxLevelCore45);
    case kShaderGpuProgramGLCore43:
        return LevelIn(caps, kGfxLevelCore43, kGfxLevelCore45);
    default:
        return false;
    }
}
} // namespace

bool CanDeviceMakeGpuProgram(int type, int renderer, const GraphicsCaps& caps)
{
    // Comes first so that none of the type rows below applies to this renderer.
    if (renderer == kGfxRendererD3D12)
        return true;
    if (type == kShaderGpuProgramGLLegacy)
        return renderer == kGfxRendererOpenGL;
    if (type >= kShaderGpuProgramGLES31AEP && type <= kShaderGpuProgramGLCore43)
        return IsGLESOrCoreRenderer(renderer) && CanGLESOrCoreMake(type, caps);
    if (type >= kShaderGpuProgramDX9VertexSM20 && type <= kShaderGpuProgramDX9PixelSM30)
        return renderer == kGfxRendererD3D9;
    // On D3D11 this row and the next exclude each other: feature level 2 takes only the Level9
    // types, feature level 3 only the SM40 and SM50 vertex and pixel types.
    if (type == kShaderGpuProgramDX10Level9Vertex || type == kShaderGpuProgramDX10Level9Pixel)
        return (renderer == kGfxRendererD3D11 && !IsD3D11FeatureLevel10(caps)) || renderer == kRendererD3D11Platform;
    if (type >= kShaderGpuProgramDX11VertexSM40 && type <= kShaderGpuProgramDX11PixelSM50)
        return (renderer == kGfxRendererD3D11 && IsD3D11FeatureLevel10(caps)) || renderer == kRendererD3D11Platform;
    // Geometry, hull and domain types pass here at any feature level, whereas
    // GpuProgramTypeUnsupported has them in one row with vertex and pixel types and asks for level
    // 10.
    if (type >= kShaderGpuProgramDX11GeometrySM40 && type <= kShaderGpuProgramDX11DomainSM50)
        return renderer == kGfxRendererD3D11 || renderer == kRendererD3D11Platform;
    return false;
}

// The output is left as the caller filled it, so its parameters and channel assigns stay as they
// were.
GpuProgram* CreateGpuProgramOfType(int type, const char*, CreateGpuProgramOutput&)
{
    if (type < kShaderGpuProgramGLLegacy || type > kShaderGpuProgramOther2)
        LogStringOnce("GpuProgram creation error: shader program type is unrecognised. You might have a precompiled "
                      "shader asset from an old Quelt version.",
                      kLogModeError, 0);
    return nullptr;
}

int GpuProgramTypeUnsupported(int type)
{
    const int renderer = GetGfxDevice().GetRenderer();
    // Answered before the capabilities are read, as no row matters for the null device.
    if (renderer == kGfxRendererNull)
        return 0;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Each type is settled by the first row that matches. D3D12 has no early answer here, so it
    // must be named in each row that allows it.
    bool usable;
    if (type == kShaderGpuProgramGLLegacy)
        usable = renderer == kGfxRendererOpenGL;
    else if (type >= kShaderGpuProgramGLES31AEP && type <= kShaderGpuProgramGLCore43)
        usable = IsGLESOrCoreRenderer(renderer) && CanGLESOrCoreMake(type, caps);
    else if (type >= kShaderGpuProgramDX9VertexSM20 && type <= kShaderGpuProgramDX9PixelSM30)
        usable = renderer == kGfxRendererD3D9;
    else if (type == kShaderGpuProgramDX10Level9Vertex || type == kShaderGpuProgramDX10Level9Pixel)
        usable = (renderer == kGfxRendererD3D11 && !IsD3D11FeatureLevel10(caps)) || renderer == kGfxRendererD3D12;
    else if (type >= kShaderGpuProgramDX11VertexSM40 && type <= kShaderGpuProgramDX11DomainSM50)
        usable = (renderer == kGfxRendererD3D11 && IsD3D11FeatureLevel10(caps)) || renderer == kRendererD3D11Platform ||
                 renderer == kGfxRendererD3D12;
    else if (type == kShaderGpuProgramOther1 || type == kShaderGpuProgramOther2)
        usable = false;
    else
        // Unknown types pass here; their creation reports them.
        usable = true;
    return usable ? 0 : 1;
}
