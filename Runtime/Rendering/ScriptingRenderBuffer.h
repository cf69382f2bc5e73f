#pragma once
// The managed RenderBuffer as native code reads and writes it in place: the
// owning render texture's instance ID (0 for the screen) and its render
// surface. 16 bytes.

#include <cstdint>

class RenderSurfaceBase;

struct ScriptingRenderBuffer
{
    int32_t m_RenderTextureInstanceID = 0;
    RenderSurfaceBase* m_BufferPtr = nullptr;
};
static_assert(sizeof(ScriptingRenderBuffer) == 16, "the managed struct is 16 bytes");
