#pragma once
// The realtime GI module's interface as the rendering core calls it; null
// (GetIEnlighten) while no GI module is set up, and callers test for that.
// Main thread.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/ModuleInterfaces.h"

class Object;

// The GI debug view's state as scripts drive it (GIDebugVisualisation).
// Main thread.
class IGIDebugVisualisation
{
public:
    virtual ~IGIDebugVisualisation() {}
    virtual void SetCycleMode(bool on) = 0;
    virtual bool GetCycleMode() const = 0;
    virtual void SetPaused(bool paused) = 0;
    virtual bool GetPaused() const = 0;
    virtual int GetTexType() const = 0;
    virtual void SetTexType(int type) = 0;
    virtual void CycleSkipInstances(int count) = 0;
    virtual void CycleSkipSystems(int count) = 0;
    virtual void ClearGIDebugTexture() = 0;
    // Draws the view at the end of a camera's render.
    virtual void Render() = 0;
};

class IEnlighten
{
public:
    virtual ~IEnlighten() {}
    // The renderer's realtime emissive colour; false when it is not mapped.
    virtual bool SetEmissive(Object& renderer, const ColorRGBAf& colour) = 0;
    virtual bool UpdateMaterialsForRenderer(int rendererInstanceID) = 0;
    // Loads what is missing from the folder and follows the scene mapping;
    // an empty folder only follows the mapping.
    virtual void UpdateScene(const QueltStr& giFolder) = 0;
    virtual void LoadSceneGI(int sceneHandle) = 0;
    virtual void UpdateAllMaterials() = 0;
    // What DynamicGI and the GI debug view ask of the manager; a module that
    // has no such state keeps these defaults.
    virtual bool GetSynchronousMode() const { return false; }
    virtual void SetSynchronousMode(bool) {}
    virtual void ForceEnvironmentUpdate() {}
    virtual void ResetRuntimeInputTextures() {}
    // A terrain's chunk systems under the rectangle (x, y, width, height in
    // the terrain's 0..1 coordinates) update their materials; false when
    // the manager has none for the terrain.
    virtual bool UpdateMaterialsForTerrain(int /*terrainInstanceID*/, const Vector4f& /*uvBounds*/) { return false; }
    // The debug view's state; null while the module has none.
    virtual IGIDebugVisualisation* GetDebugVisualisation() { return nullptr; }
};
