#pragma once
// The Direct3D 11 back-end's render state objects: the engine's blend,
// depth, stencil and raster descriptors interned in caches, blend objects
// made at once, depth-stencil and rasterizer objects made per combination
// with the device-wide switches (winding flip, cull override, global depth
// bias, wireframe, scissor, projection flip) just before a draw. Nothing is
// evicted; a failed creation is logged and not cached, so it is tried again.
// Device thread only.

#include "Runtime/GfxDevice/D3D/D3D11/D3D11PipelineApi.h"
#include "Runtime/GfxDevice/GfxStateDescriptors.h"

#include <cstring>
#include <map>

struct DeviceBlendStateD3D11
{
    GfxBlendState source;
    D3D11Object* object;
};
struct DeviceDepthStateD3D11
{
    GfxDepthState source;
};
struct DeviceStencilStateD3D11
{
    GfxStencilState source;
};
struct DeviceRasterStateD3D11
{
    GfxRasterState source;
};

// What the states read of the capabilities.
struct D3D11StateCaps
{
    int deviceLevel = 5; // 0 = 9.1 ... 5 = 11.0
    bool hasBlendLogicOps = false;
    bool noDepthBias = false;
};

class RenderStatesD3D11
{
public:
    RenderStatesD3D11(D3D11PipelineApi& api, const D3D11StateCaps& caps) : m_Api(api), m_Caps(caps) {}
    ~RenderStatesD3D11();
    RenderStatesD3D11(const RenderStatesD3D11&) = delete;
    RenderStatesD3D11& operator=(const RenderStatesD3D11&) = delete;

    // Equal descriptors give the same record; null when the blend object
    // could not be made.
    const DeviceBlendStateD3D11* CreateBlendState(const GfxBlendState& state);
    const DeviceDepthStateD3D11* CreateDepthState(const GfxDepthState& state);
    const DeviceStencilStateD3D11* CreateStencilState(const GfxStencilState& state);
    const DeviceRasterStateD3D11* CreateRasterState(const GfxRasterState& state);

    void SetBlendState(const DeviceBlendStateD3D11* state);
    void SetDepthState(const DeviceDepthStateD3D11* state);
    void SetStencilState(const DeviceStencilStateD3D11* state, int stencilRef);
    void SetRasterState(const DeviceRasterStateD3D11* state);

    void SetUserBackfaceMode(bool enable);
    void SetOddNegativeScale(bool odd);
    // -1 none, else 0 off, 1 front, 2 back.
    void SetForceCullMode(int mode);
    void SetWireframe(bool wireframe);
    bool GetWireframe() const { return m_Wireframe; }
    void SetGlobalDepthBias(float bias, float slope);
    void SetInvertProjection(bool invert);
    void SetScissorEnabled(bool enabled);
    bool IsScissorEnabled() const { return m_ScissorEnabled; }

    // Before each draw.
    void ApplyDepthStencilState();
    void ApplyRasterState();
    // Forgets current records and applied objects: the next draw sets all.
    void Invalidate();

    size_t GetBlendCount() const { return m_Blend.size(); }
    size_t GetDepthStencilObjectCount() const { return m_DepthStencilObjects.size(); }
    size_t GetRasterizerObjectCount() const { return m_RasterObjects.size(); }

    struct DepthStencilKey
    {
        GfxDepthState depth;
        GfxStencilState stencil;
        uint32_t flip;
        bool operator<(const DepthStencilKey& o) const;
    };
    struct RasterKey
    {
        int32_t cull;
        int32_t bias;
        float slope;
        uint8_t flip, projectionFlip, wireframe, scissor;
        bool operator<(const RasterKey& o) const;
    };

private:
    bool WindingFlip() const { return m_OddNegativeScale != m_UserBackface; }

    D3D11PipelineApi& m_Api;
    D3D11StateCaps m_Caps;

    struct BytesLess
    {
        template <typename T> bool operator()(const T& a, const T& b) const
        {
            return std::memcmp(&a, &b, sizeof(T)) < 0;
        }
    };
    std::map<GfxBlendState, DeviceBlendStateD3D11, BytesLess> m_Blend;
    std::map<GfxDepthState, DeviceDepthStateD3D11, BytesLess> m_Depth;
    std::map<GfxStencilState, DeviceStencilStateD3D11, BytesLess> m_Stencil;
    std::map<GfxRasterState, DeviceRasterStateD3D11, BytesLess> m_Raster;
    std::map<DepthStencilKey, D3D11Object*> m_DepthStencilObjects;
    std::map<RasterKey, D3D11Object*> m_RasterObjects;

    const DeviceBlendStateD3D11* m_CurrentBlend = nullptr;
    const DeviceDepthStateD3D11* m_CurrentDepth = nullptr;
    const DeviceStencilStateD3D11* m_CurrentStencil = nullptr;
    const DeviceRasterStateD3D11* m_CurrentRaster = nullptr;
    int m_StencilRef = 0;
    // The objects for the current state; null: to be looked up (or made)
    // at the next draw.
    D3D11Object* m_AppliedDepthStencil = nullptr;
    D3D11Object* m_AppliedRaster = nullptr;
    // What the context holds.
    bool m_DepthStencilBound = false;
    D3D11Object* m_BoundDepthStencil = nullptr;
    int m_BoundStencilRef = -1;
    bool m_RasterBound = false;
    D3D11Object* m_BoundRaster = nullptr;
    bool m_BlendApplied = false;

    bool m_OddNegativeScale = false;
    bool m_UserBackface = false;
    int m_ForceCull = -1;
    bool m_Wireframe = false;
    bool m_ScissorEnabled = false;
    bool m_InvertProjection = false;
    float m_GlobalBias = 0.0f;
    float m_GlobalSlope = 0.0f;
};
