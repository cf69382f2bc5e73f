#pragma once
// The canvas manager: every canvas that draws on its own (each sorting
// root) in draw order, and the queue of canvas renderers whose data changed,
// per canvas. It installs the UI's player-loop hooks and the standalone
// camera callback while it exists. Main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"

#include <map>
#include <set>

class Camera;
class Canvas;
class CanvasRenderer;

class CanvasManager
{
public:
    void AddCanvas(Canvas& canvas);
    void RemoveCanvas(Canvas& canvas);
    void SortCanvases();
    int GetRenderOrder(const Canvas& canvas) const;
    void MarkAllHierarchiesDirty();
    const dynamic_array<Canvas*>& GetCanvases() const { return m_Canvases; }

    void AddDirtyRenderer(Canvas* canvas, CanvasRenderer& renderer);
    void RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer& renderer);
    void SyncDirtyRenderers(Canvas& canvas);

    void UpdateCanvasRectTransforms();
    void PlaceCameraCanvases();
    void UpdateCanvases();
    void EmitWorldSpaceCanvases();
    void EmitScreenSpaceCameraCanvases();
    void EmitCanvasesForCamera(const Camera& camera);
    void RenderOverlays(int display);

    static void Create();
    static void Destroy();

private:
    dynamic_array<Canvas*> m_Canvases;
    std::map<Canvas*, std::set<CanvasRenderer*>> m_DirtyRenderers;
};

// Null before the Canvas class start-up and after its clean-up.
CanvasManager* GetCanvasManagerPtr();

// Orders by render mode, then the mode's key (sorting order for overlays,
// the farther plane first for camera canvases), then insertion.
bool CanvasManagerLess(Canvas* a, Canvas* b);
