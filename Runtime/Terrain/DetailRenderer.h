#pragma once
// Draws one terrain's detail objects for one camera. Patch meshes are built
// lazily per render mode and kept in a cache (map nodes from a shared
// pool); each frame the patches near the camera are culled by distance and
// frustum and the visible ones submitted as one-frame renderers with one
// shared sheet of wave and camera properties per mode. Owns its three
// materials and every cached mesh. Main thread only.

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Terrain/DetailDatabase.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

class Camera;
class IntermediateRenderers;
class Mesh;
class TerrainData;
namespace Quelt
{
class Material;
}

struct DetailRenderPatch
{
    Mesh* mesh = nullptr;
    bool visible = false;
    bool empty = false;
    bool initialized = false;
    int lastUsed = 0;
    int x = 0;
    int y = 0;
};

// The cache maps take their nodes from one process-wide pool of 64-byte
// blocks (larger nodes fall back to the heap).
void* DetailPatchNodeAllocate(size_t bytes);
void DetailPatchNodeDeallocate(void* p, size_t bytes);
template <class T> struct DetailPatchNodeAllocator
{
    typedef T value_type;
    DetailPatchNodeAllocator() = default;
    template <class U> DetailPatchNodeAllocator(const DetailPatchNodeAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(DetailPatchNodeAllocate(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { DetailPatchNodeDeallocate(p, n * sizeof(T)); }
    template <class U> bool operator==(const DetailPatchNodeAllocator<U>&) const { return true; }
    template <class U> bool operator!=(const DetailPatchNodeAllocator<U>&) const { return false; }
};

// What a render takes of the camera.
struct DetailRenderView
{
    Vector3f position;
    Vector3f up;    // the camera's up, levelled in its own frame
    Vector3f right; // forward x up
    Matrix4x4f worldToClip;
    IntermediateRenderers* renderers = nullptr; // the camera's list
};

class DetailRenderer
{
public:
    typedef std::map<int, DetailRenderPatch, std::less<int>,
                     DetailPatchNodeAllocator<std::pair<const int, DetailRenderPatch>>>
        PatchMap;

    DetailRenderer(int terrainDataID, const Vector3f& terrainPosition);
    ~DetailRenderer();
    DetailRenderer(const DetailRenderer&) = delete;
    DetailRenderer& operator=(const DetailRenderer&) = delete;

    void Render(Camera& camera, float distance, int layer, float density, bool collect);
    void Render(const DetailRenderView& view, float distance, int layer, float density, bool collect);
    DetailRenderPatch& GetPatch(int x, int y, int renderMode, float density);
    void RemoveDirtyPatches();
    void ClearCache();
    void ReleaseResources();

    void SetLightmapIndices(uint32_t packed);
    void SetLightmapScaleOffsets(const Vector4f& baked, const Vector4f& realtime);

    const PatchMap& GetCache(int renderMode) const { return m_PatchCache[renderMode]; }
    Quelt::Material* GetMaterial(int renderMode) const { return m_Materials[renderMode]; }
    int GetRenderCount() const { return m_RenderCount; }
    float GetWaveTime() const { return m_WaveTime; }
    static DetailRenderView ViewOfCamera(Camera& camera);

private:
    TerrainData* GetTerrainData() const;
    void Erase(PatchMap& map, PatchMap::iterator it);

    Quelt::Material* m_Materials[kDetailRenderModeCount] = {nullptr, nullptr, nullptr};
    PPtr<TerrainData> m_TerrainDataPtr;
    Vector3f m_TerrainSize{0, 0, 0};
    uint16_t m_LightmapIndices[2] = {0xFFFF, 0xFFFF};
    Vector4f m_LightmapST[2] = {Vector4f(1, 1, 0, 0), Vector4f(1, 1, 0, 0)};
    PatchMap m_PatchCache[kDetailRenderModeCount];
    Vector3f m_TerrainPosition;
    int m_PatchCount = 0;
    int m_RenderCount = 0;
    float m_WaveTime = 0;
};
