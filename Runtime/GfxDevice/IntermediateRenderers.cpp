/*
 * Keeps each added renderer as a scene node and a world box at the same index of two arrays, which
 * GetCullData exposes as one group for culling. The free functions build a mesh renderer, choose
 * the list and end in Add, which takes ownership; Clear deletes from an index to the end.
 */
#include "Runtime/GfxDevice/IntermediateRenderers.h"

#include "Runtime/GfxDevice/IntermediateRenderer.h"
#include "Runtime/Rendering/RendererScene.h"

IntermediateRenderers::IntermediateRenderers() : m_SceneNodes(kMemRenderer), m_Bounds(kMemRenderer) {}

void IntermediateRenderers::Add(IntermediateRenderer* renderer)
{
    SceneNode node;
    node.renderer = renderer;
    // Layer and box are read once, here; a renderer that changes them later leaves the list with
    // the old values.
    node.layer = uint32_t(renderer->GetLayer());
    m_SceneNodes.push_back(node);
    m_Bounds.push_back(renderer->GetWorldAABB());
}

void IntermediateRenderers::Clear(size_t start)
{
    // Without this return, a start beyond the count would make the resizes below grow the arrays
    // with uninitialized entries.
    if (start >= m_SceneNodes.size())
        return;
    for (size_t i = start; i < m_SceneNodes.size(); ++i)
        delete m_SceneNodes[i].renderer;
    // Both arrays are cut to one length to keep the indices paired: with 5 entries and start 2,
    // entries 2 to 4 go.
    m_SceneNodes.resize_uninitialized(start);
    m_Bounds.resize_uninitialized(start);
}

RendererCullData IntermediateRenderers::GetCullData() const
{
    RendererCullData data;
    // The pointers lead into the list's own arrays, so the next Add or Clear can leave the data
    // stale.
    data.bounds = m_Bounds.data();
    data.nodes = m_SceneNodes.data();
    data.count = m_SceneNodes.size();
    return data;
}

IntermediateRenderers& GetGlobalIntermediateRenderers()
{
    return GetRendererScene().GetIntermediateRenderers();
}

void AddIntermediateRenderer(IntermediateRenderer* renderer, IntermediateRenderers* list)
{
    (list != nullptr ? *list : GetGlobalIntermediateRenderers()).Add(renderer);
}

IntermediateRenderer* AddMeshIntermediateRendererWithBounds(const Matrix4x4f& matrix, Mesh* mesh, const AABB& bounds,
                                                            PPtr<Quelt::Material> material, int layer,
                                                            int shadowCastingMode, bool receiveShadows, int subMesh,
                                                            IntermediateRenderers* list)
{
    MeshIntermediateRenderer* renderer = new MeshIntermediateRenderer();
    renderer->Initialize(matrix, mesh, bounds, material, layer, shadowCastingMode, receiveShadows, subMesh);
    AddIntermediateRenderer(renderer, list);
    return renderer;
}

IntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, PPtr<Quelt::Material> material,
                                                  int layer, int shadowCastingMode, bool receiveShadows, int subMesh,
                                                  IntermediateRenderers* list)
{
    const AABB bounds = mesh != nullptr ? mesh->GetLocalAABB() : AABB();
    return AddMeshIntermediateRendererWithBounds(matrix, mesh, bounds, material, layer, shadowCastingMode,
                                                 receiveShadows, subMesh, list);
}
