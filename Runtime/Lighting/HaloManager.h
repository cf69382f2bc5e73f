#pragma once
// HaloManager: every halo of the process (halo components and lights with
// their halo flag) as small records in handle order, and their drawing: one
// of the render manager's custom render objects at queue 3000, culling the
// records against the current camera and drawing the visible ones as one
// triangle strip that geometry jobs build, with "Hidden/Internal-Halo".
// Main thread; the jobs read only their copied block.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Rendering/RenderManager.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Quelt
{
class Material;
}

struct HaloRecord
{
    Vector3f position;
    // Camera space, written by each draw.
    Vector3f viewPosition;
    ColorRGBA32 color = ColorRGBA32(0, 0, 0, 255);
    float size = 1.0f;
    int32_t handle = 0;
    uint32_t layerMask = 1;
};

struct HaloVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float uv[2];
};
static_assert(sizeof(HaloVertex) == 24, "halo vertices are 24 bytes");

const int kHaloVerticesPerHalo = 21;
const int kHaloBlockSize = 64;
const int kHaloRenderQueue = 3000;

class HaloManager : public RenderObject
{
public:
    ~HaloManager() override;
    // The last record's handle + 1 (1 for none): handles grow while later
    // records exist, and the last one's comes back after its deletion.
    int AddHalo();
    // Nothing for a handle no record has.
    void UpdateHalo(int handle, const Vector3f& position, const ColorRGBA32& color, float size, uint32_t layerMask);
    void DeleteHalo(int handle);
    const HaloRecord* Find(int handle) const;
    size_t GetCount() const { return m_Halos.size(); }
    const std::vector<HaloRecord>& GetRecords() const { return m_Halos; }

    void AddToRenderNodeQueue(RenderNodeQueue& queue, int argument) override;
    void RenderRenderObject(const CullResults& results, ShaderPassContext& context) override;
    // With the camera's culling mask and world-to-camera matrix: the
    // visible records, in order, their view positions written.
    std::vector<HaloRecord> CullHalos(uint32_t cullingMask, const Matrix4x4f& worldToCamera);

private:
    std::vector<HaloRecord> m_Halos;
    bool m_Registered = false;
};

HaloManager& GetHaloManager();

// The halo material, made from "Hidden/Internal-Halo" the first time it is
// asked for while none lives; null without the shader.
Quelt::Material* EnsureHaloMaterial();

// One halo's strip: 21 vertices, its colour faded by depth, to linear in a
// linear colour space, byte-swapped for devices that want BGRA.
void BuildHaloVertices(const HaloRecord& halo, bool linear, bool swizzle, HaloVertex* out);
// The depth fade on its own: the colour at view depth z for radius s.
ColorRGBA32 FadeHaloColor(const ColorRGBA32& color, float z, float s);
