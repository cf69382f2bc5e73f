#pragma once
// The legacy OpenGL device's render state: blend, depth, stencil and raster
// objects interned per descriptor, and the applied values they are filtered
// against so that only changes reach GL. Used by the thread that owns the
// device's context; Invalidate after anything else may have touched GL.

#include "Runtime/GfxDevice/GfxStateDescriptors.h"

#include <cstring>
#include <map>

struct DeviceBlendStateGL
{
    GfxBlendState source;
};
struct DeviceDepthStateGL
{
    GfxDepthState source;
    unsigned depthFunc;
};
struct DeviceStencilStateGL
{
    GfxStencilState source;
    unsigned funcFront, failFront, depthFailFront, passFront;
    unsigned funcBack, failBack, depthFailBack, passBack;
};
struct DeviceRasterStateGL
{
    GfxRasterState source;
};

// Entries live as long as the set; equal descriptors give the same pointer.
class RenderStateObjectsGL
{
public:
    const DeviceBlendStateGL* Blend(const GfxBlendState& state);
    const DeviceDepthStateGL* Depth(const GfxDepthState& state);
    const DeviceStencilStateGL* Stencil(const GfxStencilState& state);
    const DeviceRasterStateGL* Raster(const GfxRasterState& state);
    size_t Count() const { return m_Blend.size() + m_Depth.size() + m_Stencil.size() + m_Raster.size(); }

private:
    template <class T> struct BytesLess
    {
        bool operator()(const T& a, const T& b) const { return std::memcmp(&a, &b, sizeof(T)) < 0; }
    };
    std::map<GfxBlendState, DeviceBlendStateGL, BytesLess<GfxBlendState>> m_Blend;
    std::map<GfxDepthState, DeviceDepthStateGL, BytesLess<GfxDepthState>> m_Depth;
    std::map<GfxStencilState, DeviceStencilStateGL, BytesLess<GfxStencilState>> m_Stencil;
    std::map<GfxRasterState, DeviceRasterStateGL, BytesLess<GfxRasterState>> m_Raster;
};

class RenderStateGL
{
public:
    RenderStateGL() { Invalidate(); }

    // Every applied value unknown, so the next set of each applies.
    void Invalidate();

    void SetBlendState(const DeviceBlendStateGL* state);
    // Null only forgets the current state.
    void SetRasterState(const DeviceRasterStateGL* state);
    void SetDepthState(const DeviceDepthStateGL* state);
    void SetStencilState(const DeviceStencilStateGL* state, int reference);

    // While the first colour target is a depth-format render texture.
    void SetColorWritesOff(bool off) { m_ColorWritesOff = off; }
    bool AreColorWritesOff() const { return m_ColorWritesOff; }
    // Mask bits red 8, green 4, blue 2, alpha 1; filtered.
    void ApplyColorMask(unsigned mask);
    // What a clear leaves behind: the next blend and depth sets re-apply.
    void ForgetBlendAndDepth();
    // glDepthMask(GL_TRUE), as a depth clear needs, keeping the cache right.
    void EnableDepthWrites();

    void SetUserBackfaceMode(bool enable);
    void SetOddNegativeScale(bool odd);
    bool GetUserBackfaceMode() const { return m_UserBackface; }
    // -1 leaves every raster state its own mode.
    void SetForceCullMode(int mode);
    // The base device's global depth bias, added to each raster state's.
    void SetDeviceDepthBias(float bias, float slopeBias);
    void ApplyFrontFace();

    // Applied only with sRGB support; off on a linear target where the
    // driver ties sRGB writes to the bound targets.
    void SetSRGBWrite(bool wish);
    bool GetSRGBWrite() const;
    void SetTargetIsLinear(bool linear);

    void SetWireframe(bool enable);
    bool GetWireframe() const { return m_Wireframe; }

    const DeviceBlendStateGL* CurrentBlend() const { return m_Blend; }
    const DeviceRasterStateGL* CurrentRaster() const { return m_Raster; }
    const DeviceDepthStateGL* CurrentDepth() const { return m_Depth; }
    const DeviceStencilStateGL* CurrentStencil() const { return m_Stencil; }

private:
    void ApplyRaster(const DeviceRasterStateGL& state);
    void ApplySRGBWrite();

    const DeviceBlendStateGL* m_Blend = nullptr;
    const DeviceRasterStateGL* m_Raster = nullptr;
    const DeviceDepthStateGL* m_Depth = nullptr;
    const DeviceStencilStateGL* m_Stencil = nullptr;
    int m_StencilRef = -1;

    int m_ColorMask = -1;
    unsigned m_Factors[4] = {};
    unsigned m_Operations[2] = {};
    int m_BlendOn = -1;
    int m_CullMode = -1;
    float m_OffsetFactor = -1000.0f, m_OffsetUnits = -1000.0f;
    int m_DepthFunc = -1;
    int m_DepthWrite = -1;
    int m_SRGBApplied = -1;
    bool m_SRGBWish = false;
    bool m_TargetLinear = false;
    bool m_UserBackface = false;
    bool m_OddNegativeScale = false;
    int m_ForceCull = -1;
    float m_DeviceBias = 0.0f, m_DeviceSlopeBias = 0.0f;
    bool m_Wireframe = false;
    bool m_ColorWritesOff = false;
};
