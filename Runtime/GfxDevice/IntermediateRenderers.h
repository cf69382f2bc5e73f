#pragma once
// A list of one-frame renderers: a camera's own, or the global one for every
// camera. The list owns its renderers and destroys them when cleared.
// Main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/SceneNode.h"

#include <cstddef>

class IntermediateRenderer;
class Mesh;
struct Matrix4x4f;
namespace Quelt
{
class Material;
}

class IntermediateRenderers
{
public:
    IntermediateRenderers();
    ~IntermediateRenderers() { Clear(0); }
    IntermediateRenderers(const IntermediateRenderers&) = delete;
    IntermediateRenderers& operator=(const IntermediateRenderers&) = delete;

    // Takes the renderer over.
    void Add(IntermediateRenderer* renderer);
    // Destroys the renderers from start on and keeps the first start.
    void Clear(size_t start = 0);
    size_t GetRendererCount() const { return m_SceneNodes.size(); }
    const SceneNode& GetSceneNode(size_t index) const { return m_SceneNodes[index]; }
    const AABB& GetBounds(size_t index) const { return m_Bounds[index]; }
    // The list as a culling group.
    RendererCullData GetCullData() const;

private:
    dynamic_array<SceneNode> m_SceneNodes;
    dynamic_array<AABB> m_Bounds;
};

// The renderers meant for every camera: the renderer scene's.
IntermediateRenderers& GetGlobalIntermediateRenderers();

// Added to the list, or to the global list when it is null. The bounds are
// the mesh's (empty without a mesh) unless given.
IntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, PPtr<Quelt::Material> material,
                                                  int layer, int shadowCastingMode, bool receiveShadows, int subMesh,
                                                  IntermediateRenderers* list);
IntermediateRenderer* AddMeshIntermediateRendererWithBounds(const Matrix4x4f& matrix, Mesh* mesh, const AABB& bounds,
                                                            PPtr<Quelt::Material> material, int layer,
                                                            int shadowCastingMode, bool receiveShadows, int subMesh,
                                                            IntermediateRenderers* list);
void AddIntermediateRenderer(IntermediateRenderer* renderer, IntermediateRenderers* list);
