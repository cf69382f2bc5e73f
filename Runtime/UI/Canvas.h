#pragma once
// Canvas (class 223): the root of a tree of UI elements. Every canvas
// renderer draws through the nearest added canvas above it; a canvas with
// an added canvas above it is nested and takes its mode, camera and scale
// from its root. Each canvas keeps its element list (rebuilt by a walk of
// its hierarchy when flag 4 is set) and its batch data (rebuilt by jobs
// when flag 2 is set). Root canvases in screen space fit their rect
// transform to the screen or the camera's view. Main thread only.

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Runtime/UI/CanvasBatching.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

class Camera;
class RectTransform;
class Transform;
namespace Quelt
{
class Material;
}

enum CanvasRenderMode
{
    kCanvasScreenSpaceOverlay = 0,
    kCanvasScreenSpaceCamera = 1,
    kCanvasWorldSpace = 2,
};

class Canvas : public Behaviour
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(Canvas, Behaviour, ClassIDType(223), "Canvas")
public:
    Canvas(MemLabelIdentifier label, ObjectCreationMode mode);
    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // Drops the batch data and marks everything for a rebuild (device resets).
    void ReleaseBatchData();
    // Every canvas's, before the graphics device is reset.
    static void ReleaseAllBatchData();

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(2);
        transfer.Transfer(m_RenderMode, "m_RenderMode");
        transfer.Transfer(m_Camera, "m_Camera", kSettingFieldFlag);
        transfer.Transfer(m_PlaneDistance, "m_PlaneDistance");
        transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
        transfer.Transfer(m_ReceivesEvents, "m_ReceivesEvents");
        transfer.Transfer(m_OverrideSorting, "m_OverrideSorting");
        transfer.Transfer(m_OverridePixelPerfect, "m_OverridePixelPerfect");
        transfer.Align();
        transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kHideInEditorMask);
        transfer.Transfer(m_SortingOrder, "m_SortingOrder", kHideInEditorMask);
        transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", kHideInEditorMask);
    }

    // ---- Tree ----
    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    Canvas& GetRootCanvas();
    bool IsRootCanvas() const { return m_ParentCanvas == nullptr; }
    Canvas* FindSortingRootCanvas();
    void UpdateParentCanvas();
    void RemoveNestedCanvas(Canvas& nested);
    void MarkBoundsDirtyUpwards();
    void MarkNestedDirty();
    void UpdateCanvasMatrix();
    const dynamic_array<Canvas*>& GetNestedCanvases() const { return m_NestedCanvases; }
    void OnTransformChanged(int mask);
    void OnCanvasHierarchyChanged();
    // The walk of the hierarchy (flag 4) and the draw-order numbering.
    void RebuildElements();
    void AssignElementOrder(int& counter);
    void RenumberSortingRoot();
    MinMaxAABB GetBounds();
    MinMaxAABB GetSortingRootBounds();
    Matrix4x4f GetRootLocalToWorldMatrix();

    CanvasElementList& GetElementList() { return m_Elements; }
    CanvasBatchData& GetBatchData() { return m_BatchData; }

    // ---- Effective values ----
    int GetEffectiveRenderMode();
    int GetEffectiveSortingOrder();
    int GetEffectiveSortingLayerID();
    bool GetEffectivePixelPerfect();
    int GetEffectiveTargetDisplay() { return GetRootCanvas().m_TargetDisplay; }
    float GetRootScaleFactor() { return GetRootCanvas().m_ScaleFactor; }
    float GetRootReferencePixelsPerUnit() { return GetRootCanvas().m_ReferencePixelsPerUnit; }
    PPtr<Camera> GetRootCamera() { return GetRootCanvas().m_Camera; }
    Camera* GetRootCameraObject();
    Rectf GetPixelRect();

    int GetStoredRenderMode() const { return m_RenderMode; }
    float GetScaleFactor() const { return m_ScaleFactor; }
    float GetPlaneDistance() const { return m_PlaneDistance; }
    bool GetOverrideSorting() const { return m_OverrideSorting; }
    bool GetOverridePixelPerfect() const { return m_OverridePixelPerfect; }
    int GetSortingOrder() const { return m_SortingOrder; }
    int GetCachedSortingLayerValue() const { return m_CachedSortingLayerValue; }
    int GetStoredSortingLayerID() const { return m_SortingLayerID; }

    // ---- Setters (script API) ----
    void SetRenderMode(int mode);
    void SetWorldCamera(int cameraInstanceID);
    void SetScaleFactor(float value);
    void SetReferencePixelsPerUnit(float value);
    void SetPixelPerfect(bool value);
    void SetOverridePixelPerfect(bool value) { m_OverridePixelPerfect = value; }
    void SetPlaneDistance(float value);
    void SetOverrideSorting(bool value);
    void SetSortingOrder(int order);
    void SetTargetDisplay(int display);
    void SetSortingLayerID(int id);

    // ---- Fitting ----
    void UpdateCanvasRectTransform(bool placeCamera);
    void PlaceInFrontOfCamera(int& changeMask);
    void UpdateCameraPlacement();
    void MarkRectTransformDirty() { m_RectTransformDirty = true; }

    // Inherited group alpha of this canvas.
    float ComputeInheritedAlpha();

    // ---- Per frame ----
    void UpdateCanvas(bool force);
    void ScheduleBatchJob(float alpha);
    // Waits for the jobs and settles the geometry of the last scheduling.
    void CompleteBatchJobs();
    void EmitBatches(Camera* camera, int& counter, bool force);
    void DrawOverlay();
    Matrix4x4f GetOverlayMatrix();

    RectTransform* GetRectTransform() const;

private:
    void CollectElements(Transform& transform, int& counter);
    void FillNestedCanvasElement(Canvas& nested, CanvasElement& element);
    void EmitBatchGroup(const CanvasBatchGroup& group, const Matrix4x4f& matrix, int layer, Camera* camera,
                        int counter);
    void DrawOverlayBatchGroup(const CanvasBatchGroup& group);
    void EnsureBuffers(int vertexCount, int indexCount);
    void BroadcastOverHierarchy(const MessageIdentifier& message);

    int32_t m_RenderMode = kCanvasWorldSpace;
    PPtr<Camera> m_Camera;
    Matrix4x4f m_OverlayMatrix = Matrix4x4f::identity;
    CanvasElementList m_Elements;
    CanvasBatchData m_BatchData;
    Canvas* m_ParentCanvas = nullptr;
    float m_HierarchyOrder = 0.0f;
    float m_ScaleFactor = 1.0f;
    float m_ReferencePixelsPerUnit = 100.0f;
    bool m_PixelPerfect = false;
    bool m_OverridePixelPerfect = false;
    bool m_ReceivesEvents = true;
    float m_PlaneDistance = 100.0f;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int8_t m_TargetDisplay = 0;
    bool m_OverrideSorting = false;
    MinMaxAABB m_HierarchyBounds = EmptyCanvasBounds();
    bool m_BoundsDirty = true;
    bool m_RectTransformDirty = false;
    int16_t m_CachedSortingLayerValue = 0;
    dynamic_array<Canvas*> m_NestedCanvases;
    // The shared data of the last scheduling, until its geometry is written.
    struct CanvasBatchJobData* m_PendingGeometry = nullptr;
};

// The product of the enabled groups' alphas from the transform up to (not
// including) stop, times inherited unless a group ignoring its parents ended
// the walk.
float ComputeGroupAlpha(Transform* transform, Transform* stop, float inherited);

// The shared "Default UI Material" over "UI/Default".
Quelt::Material* GetDefaultCanvasMaterial();

Vector2f PixelAdjustPoint(const Vector2f& point, Transform* elementTransform, Canvas* canvas);
Rectf PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas);
bool RectangleContainsScreenPoint(RectTransform* rectTransform, const Vector2f& screenPoint, Camera* camera);
