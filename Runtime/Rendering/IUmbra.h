#pragma once
// IUmbra: the occlusion module's interface. The module installs it at set-up
// (SetIUmbra) and removes it at clean-up; GetIUmbra is null without the
// module, and callers then cull without occlusion. A tome is the loaded
// occlusion data of one scene: its block, as stored (so a tome's first
// GetTomeSize bytes are what the scene file holds). Tomes, portal states and
// visibility results belong to their creators; queries on a visibility
// result run on jobs, everything else on the main thread.

#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Objects/ModuleInterfaces.h"

#include <cstddef>
#include <cstdint>

class IndexList;
struct OcclusionTome;
// One bit per portal of the data (bit i in 32-bit word i / 32), set: open.
// Allocated under kMemCulling; freed with FreeOcclusionPortalState.
struct OcclusionPortalState;
struct OcclusionVisibility;

// What the portal query takes of a camera's culling parameters.
struct OcclusionQueryParameters
{
    // Left, right, bottom, top, near, far, then extra planes.
    const Plane* planes = nullptr;
    int planeCount = 0;
    Matrix4x4f worldToClip = Matrix4x4f::identity;
    Vector3f cameraPosition = Vector3f(0, 0, 0);
    const OcclusionTome* tome = nullptr;
    const OcclusionPortalState* portalState = nullptr;
    // Opaque debug output of the runtime; may be null.
    void* debugOutput = nullptr;
};

class IUmbra
{
public:
    // The module frees the object it installed through this.
    virtual ~IUmbra() {}

    // Null when the block is empty or not occlusion data; data of the
    // deprecated format is refused with a warning.
    virtual OcclusionTome* CreateTome(const uint8_t* data, size_t size) = 0;
    virtual void DeleteTome(OcclusionTome* tome) = 0;
    // The byte count of the tome's block; 0 for a block marked invalid.
    virtual size_t GetTomeSize(const OcclusionTome* tome) = 0;
    virtual int GetStaticObjectCount(const OcclusionTome* tome) = 0;
    // The user ID of static object objectIndex (an index into the scene
    // settings' renderer list); -1 for an index outside the data.
    virtual int GetObjectUserID(const OcclusionTome* tome, int objectIndex) = 0;
    // A temporary block under TempAlloc for one shadow caster query.
    virtual void* CreateShadowCullingData() = 0;
    virtual void DestroyShadowCullingData(void* data) = 0;
    virtual IndexList& GetVisibleObjectList(OcclusionVisibility& visibility) = 0;
    // The object list runs over indexBuffer (static-object-count entries)
    // or over a new one under TempJobAlloc when null.
    virtual OcclusionVisibility* CreateVisibility(const OcclusionTome* tome, int32_t* indexBuffer,
                                                  MemLabelIdentifier label) = 0;
    virtual void DestroyVisibility(OcclusionVisibility* visibility, bool freeIndexBuffer, MemLabelIdentifier label) = 0;
    // "Invalid portal index" for an index not below the data's portal count.
    virtual void SetPortalState(const OcclusionTome* tome, OcclusionPortalState* state, int portalIndex, bool open) = 0;
    // For the active scene's settings: every portal open but those matched
    // to an OcclusionPortal; null without portals on either side.
    virtual OcclusionPortalState* CreatePortalState() = 0;
    // Clears lightVisible[i] for each light box the visibility hides.
    virtual void CullLights(const OcclusionVisibility& visibility, const AABB* lightBounds, size_t count,
                            uint8_t* lightVisible) = 0;
    // Keeps, in order, the indices of the casters the light can reach from
    // the visible part of the scene; true when the query failed.
    virtual bool QueryShadowCasterVisibility(void* shadowCullingData, const OcclusionVisibility& visibility,
                                             const AABB& lightBounds, const AABB* casterBounds, IndexList& casters) = 0;
    virtual void CombineVisibilities(IndexList& visibleList0, const OcclusionTome* tome,
                                     OcclusionVisibility* const* results, int count) = 0;
    // True when the query failed.
    virtual bool QueryPortalVisibility(OcclusionVisibility& visibility, const OcclusionQueryParameters& parameters,
                                       int debugValue, int jobIndex, int jobCount) = 0;
    // The cell set reachable from a point through the open portals, without
    // a frustum; true when the query failed.
    virtual bool RunQuery(OcclusionVisibility& visibility, const OcclusionTome* tome,
                          const OcclusionPortalState* portalState, const Vector3f& position) = 0;
    virtual void FilterVisibleBoxes(const AABB* boxes, const OcclusionVisibility& visibility, IndexList& list) = 0;
    virtual void TestBoxesVisible(const AABB* boxes, const OcclusionVisibility& visibility, int first, int end,
                                  uint8_t* output, uint8_t bit, bool clear) = 0;
};

// A tome is its stored block: the first GetTomeSize bytes.
inline const uint8_t* GetTomeBytes(const OcclusionTome* tome)
{
    return reinterpret_cast<const uint8_t*>(tome);
}

void FreeOcclusionPortalState(OcclusionPortalState* state);
// The bit of one portal (open), for callers that read the gate directly.
bool IsOcclusionPortalOpen(const OcclusionPortalState* state, int portalIndex);
