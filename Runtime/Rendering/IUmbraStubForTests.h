/*
 * Gives tests a concrete IUmbra whose operations do no work and leave output arguments as they
 * were, so a test overrides only the calls it cares about.
 */
#pragma once
// For tests that need an occlusion module but not its queries: every
// operation answers "nothing" (no tome, no objects, no portals, nothing
// culled). Tests override what they look at.

#include "Runtime/Rendering/IUmbra.h"
#include "Runtime/Rendering/SceneNode.h"

class IUmbraStub : public IUmbra
{
public:
    OcclusionTome* CreateTome(const uint8_t*, size_t) override { return nullptr; }
    void DeleteTome(OcclusionTome*) override {}
    size_t GetTomeSize(const OcclusionTome*) override { return 0; }
    int GetStaticObjectCount(const OcclusionTome*) override { return 0; }
    // The same answer the interface gives for an index outside the data.
    int GetObjectUserID(const OcclusionTome*, int) override { return -1; }
    void* CreateShadowCullingData() override { return nullptr; }
    void DestroyShadowCullingData(void*) override {}
    IndexList& GetVisibleObjectList(OcclusionVisibility&) override { return m_Empty; }
    OcclusionVisibility* CreateVisibility(const OcclusionTome*, int32_t*, MemLabelIdentifier) override
    {
        return nullptr;
    }
    void DestroyVisibility(OcclusionVisibility*, bool, MemLabelIdentifier) override {}
    void SetPortalState(const OcclusionTome*, OcclusionPortalState*, int, bool) override {}
    OcclusionPortalState* CreatePortalState() override { return nullptr; }
    // The flags are only ever cleared by this call, so leaving them alone keeps every light
    // visible.
    void CullLights(const OcclusionVisibility&, const AABB*, size_t, uint8_t*) override {}
    bool QueryShadowCasterVisibility(void*, const OcclusionVisibility&, const AABB&, const AABB*, IndexList&) override
    {
        // False means the query succeeded; with the list untouched, all casters are kept.
        return false;
    }
    void CombineVisibilities(IndexList&, const OcclusionTome*, OcclusionVisibility* const*, int) override {}
    bool QueryPortalVisibility(OcclusionVisibility&, const OcclusionQueryParameters&, int, int, int) override
    {
        // True means the query failed, unlike the caster query above, so callers take their path
        // for a failed query. RunQuery answers the same way.
        return true;
    }
    bool RunQuery(OcclusionVisibility&, const OcclusionTome*, const OcclusionPortalState*, const Vector3f&) override
    {
        return true;
    }
    void FilterVisibleBoxes(const AABB*, const OcclusionVisibility&, IndexList&) override {}
    void TestBoxesVisible(const AABB*, const OcclusionVisibility&, int, int, uint8_t*, uint8_t, bool) override {}

private:
    // Returned by reference for any visibility, so whatever a caller writes into it is seen by
    // later calls on the same stub. Holding it by value needs the full IndexList type, which
    // IUmbra.h only declares.
    IndexList m_Empty;
};
