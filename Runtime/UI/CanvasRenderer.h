/*
 * Declares a component that keeps an element's current values, a word of changes not yet written
 * out, and two slots that tie it to places in a canvas's element list. MarkDirty sets bits and
 * queues the renderer in one step, while SyncDirtyState writes the flagged parts and returns the
 * word to 0. The canvas pointer and the slots are separate state: ForgetCanvas clears the pointer
 * and leaves the slots alone.
 */
#pragma once
// CanvasRenderer (class 222): the geometry, materials, texture, colour,
// clipping and culling of one UI element. Setters store the value, record
// what changed in a dirty word and queue the renderer with the canvas
// manager; once per frame the sync writes the changed parts into its main
// element (and the pop element, with a pop instruction). Serializes only
// its Component part. Main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/UI/CanvasBatching.h"

class Canvas;
class Mesh;
class Texture;
namespace Quelt
{
class Material;
}

// The bits from Bounds to Cull each select a part WriteInto copies. SyncInactive and Rebatch copy
// nothing; they steer SyncDirtyState.
enum CanvasRendererDirty : uint16_t
{
    kCanvasDirtyBounds = 0x001,
    kCanvasDirtyMatrix = 0x002,
    kCanvasDirtyLocalBounds = 0x004,
    kCanvasDirtyMaterials = 0x008,
    kCanvasDirtyClipping = 0x010,
    kCanvasDirtyMesh = 0x020,
    kCanvasDirtyColor = 0x040,
    kCanvasDirtyGroupAlpha = 0x080,
    kCanvasDirtyOrder = 0x100,
    kCanvasDirtyCull = 0x200,
    kCanvasDirtySyncInactive = 0x400,
    kCanvasDirtyRebatch = 0x800,
    // Covers the twelve bits above, so a further bit has to widen it or AttachToCanvas will miss
    // that part.
    kCanvasDirtyAll = 0xFFF,
};

class CanvasRenderer : public Quelt::Component
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(CanvasRenderer, Quelt::Component, ClassIDType(222), "CanvasRenderer")
public:
    CanvasRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CanvasRenderer() override;
    static void InitializeClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

    // ---- Setters ----
    void SetColor(const ColorRGBAf& color);
    void SetCull(bool cull);
    void EnableRectClipping(const Rectf& rect);
    void DisableRectClipping();
    void SetTexture(Texture* texture);
    void SetMesh(Mesh* mesh);
    void SetMaterialCount(int count);
    void SetPopMaterialCount(int count);
    void SetMaterial(Quelt::Material* material, int index);
    void SetPopMaterial(Quelt::Material* material, int index);
    Quelt::Material* GetMaterial(int index) const;
    Quelt::Material* GetPopMaterial(int index) const;
    void SetHasPopInstruction(bool value);
    void Clear();

    // ---- Getters ----
    const ColorRGBAf& GetColor() const { return m_Color; }
    bool GetCull() const { return m_Cull; }
    bool GetClipEnabled() const { return m_ClipEnabled; }
    bool GetHasPopInstruction() const { return m_HasPopInstruction; }
    int GetMaterialCount() const { return int(m_Materials.size()); }
    int GetPopMaterialCount() const { return int(m_PopMaterials.size()); }
    // Relative depth is the index within the canvas's own list; absolute depth also counts through
    // nested canvases. Both are -1 until the main slot is attached.
    int GetRelativeDepth() const { return m_MainSlot.IsAttached() ? m_MainSlot.elementIndex : -1; }
    int GetAbsoluteDepth() const { return m_MainSlot.IsAttached() ? m_MainSlot.absoluteDepth : -1; }
    // Answers from the pending bits, so it turns false again once a sync has cleared them.
    bool GetHasMoved() const
    {
        return (m_DirtyFlags &
                (kCanvasDirtyBounds | kCanvasDirtyMatrix | kCanvasDirtyLocalBounds | kCanvasDirtySyncInactive)) != 0;
    }
    uint16_t GetDirtyFlags() const { return m_DirtyFlags; }
    Canvas* GetCanvas() const { return m_Canvas; }
    const CanvasElementSlot& GetMainSlot() const { return m_MainSlot; }
    const CanvasElementSlot& GetPopSlot() const { return m_PopSlot; }

    // ---- Canvas and manager ----
    void AttachToCanvas(Canvas* canvas, bool pop);
    void SyncDirtyState();
    void UpdateGeometryTotals();
    bool UpdateCanvas();
    // A one-time mark: the next OnTransformChanged reads and clears it.
    void MarkCanvasMoved() { m_CanvasMovePending = true; }
    void ForgetCanvas() { m_Canvas = nullptr; }
    void OnTransformChanged(int mask);
    void OnCanvasGroupChanged();
    void OnCanvasHierarchyChanged();

private:
    void Queue();
    void MarkDirty(uint16_t bits)
    {
        m_DirtyFlags |= bits;
        Queue();
    }
    void WriteInto(CanvasElement& element, bool pop, uint16_t dirty);

    ColorRGBAf m_Color = ColorRGBAf(1, 1, 1, 1);
    // A counted reference owned by this renderer; elements take their own.
    SharedMeshData* m_MeshData = nullptr;
    MinMaxAABB m_LocalBounds = EmptyCanvasBounds();
    dynamic_array<SubMesh> m_SubMeshes;
    // Instance IDs, with 0 for no material, turned into objects on each read.
    dynamic_array<int32_t> m_Materials;
    dynamic_array<int32_t> m_PopMaterials;
    int32_t m_TextureID = 0;
    bool m_IsAlpha8 = false;
    uint16_t m_DirtyFlags = 0;
    bool m_Cull = false;
    bool m_ClipEnabled = false;
    float m_ClipRect[4] = {};
    bool m_HasPopInstruction = false;
    Canvas* m_Canvas = nullptr;
    // What this renderer last added to the list's totals, after culling and doubling, not the size
    // of its mesh. Changing it without the totals would make the next difference wrong.
    int32_t m_VertexCount = 0;
    int32_t m_IndexCount = 0;
    bool m_CanvasMovePending = false;
    CanvasElementSlot m_MainSlot;
    CanvasElementSlot m_PopSlot;
};

// The nearest canvas on the game object or above it; null without one.
Canvas* FindCanvasInParents(Quelt::Component& component);
