/*
 * Answers what a camera can see from baked occlusion data, a tome, which is a validated copy of
 * the stored bytes. A query finds the camera's cell, walks through open portals to the reachable
 * cells and lists the objects those cells see; the result stays in an OcclusionVisibility, against
 * which lights, shadow casters and loose boxes are then tested. Jobs can split the object range,
 * and CombineVisibilities joins their results. Missing data leans towards visible: no tome, no
 * portal state or a camera outside the cells hides nothing. The module manager's callbacks install
 * and remove the module.
 */
#include "Runtime/Rendering/OcclusionCullingModule.h"

#include "Compat/Umbra/OcclusionData.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/SceneSettings.h"
#include "Runtime/Objects/ModuleManager.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Rendering/OcclusionPortal.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// A portal state: its portal count, then the bit words.
uint32_t* PortalWords(OcclusionPortalState* state)
{
    // The state type is an opaque handle over 32-bit words. Portal p is bit p % 32 of word 1 + p /
    // 32, and a set bit means open: portal 40 is bit 8 of word 2.
    return reinterpret_cast<uint32_t*>(state);
}
const uint32_t* PortalWords(const OcclusionPortalState* state)
{
    return reinterpret_cast<const uint32_t*>(state);
}

// Builds a view over the tome's bytes on each call. The tome must not be null; the callers here
// check that first.
OcclusionData::View ViewOf(const OcclusionTome* tome)
{
    return OcclusionData::View(GetTomeBytes(tome));
}

OcclusionData::Box BoxOf(const AABB& box)
{
    const Vector3f min = box.GetMin(), max = box.GetMax();
    OcclusionData::Box out;
    out.min[0] = min.x, out.min[1] = min.y, out.min[2] = min.z;
    out.max[0] = max.x, out.max[1] = max.y, out.max[2] = max.z;
    return out;
}

// Rejects a box only if it lies wholly behind one plane. For a plane through the origin with
// normal (1, 0, 0), a box from x = -3 to -1 is tested at x = -1 and rejected, while one from -3 to
// 1 is tested at 1 and passes. A box outside near a corner of the volume may pass as well, which
// costs drawing but hides nothing wrongly. With a count of zero every box passes and planes may be
// null.
bool BoxInPlanes(const OcclusionData::Box& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const Plane& p = planes[i];
        // The box corner furthest along the normal.
        const Vector3f corner(p.normal.x >= 0 ? box.max[0] : box.min[0], p.normal.y >= 0 ? box.max[1] : box.min[1],
                              p.normal.z >= 0 ? box.max[2] : box.min[2]);
        if (p.GetDistanceToPoint(corner) < 0)
            return false;
    }
    return true;
}

// Tests a box against the boxes of the reached cells, so a query must have filled the visibility
// first. It looks at cell overlap alone and not at the baked object lists, which is why it also
// works for things that were not baked, such as lights.
bool BoxVisible(const OcclusionVisibility& visibility, const AABB& box)
{
    if (visibility.outsideCells || visibility.tome == nullptr)
        return true;
    const OcclusionData::View view = ViewOf(visibility.tome);
    const OcclusionData::Box b = BoxOf(box);
    for (int32_t i = 0; i < visibility.clusters.size; ++i)
    {
        if (OcclusionData::BoxesOverlap(view.GetCellBox(uint32_t(visibility.clusters[i])), b))
            return true;
    }
    return false;
}

// Marks the cells reached from the position and lists them; outside every
// cell nothing is hidden.
void ReachCells(OcclusionVisibility& visibility, const OcclusionPortalState* portals, const Vector3f& position)
{
    const OcclusionData::View view = ViewOf(visibility.tome);
    // A visibility can be queried again, and a mark left from the previous position would list a
    // cell that is no longer reached. Without cells there is no mark buffer to clear.
    if (visibility.cellCount > 0)
        std::memset(visibility.cellMarks, 0, size_t(visibility.cellCount));
    visibility.clusters.size = 0;
    const float point[3] = {position.x, position.y, position.z};
    const int start = view.FindCell(point);
    // When no cell holds the position, the flag is set and the cluster list stays empty;
    // BoxVisible and ListVisibleObjects test the flag before they use the list.
    visibility.outsideCells = start < 0;
    if (start < 0)
        return;
    const uint32_t portalCount = view.GetPortalCount();
    view.MarkReachableCells(start, visibility.cellMarks,
                            [&](uint32_t p)
                            {
                                // Without a gate every portal is open.
                                if (portals == nullptr)
                                    return true;
                                const uint32_t* words = PortalWords(portals);
                                // A portal beyond the state's own count is taken as open. That
                                // comparison has to come before the bit lookup, since the state
                                // has words just for the portals it counts.
                                return p >= words[0] || p >= portalCount || ((words[1 + p / 32] >> (p % 32)) & 1u) != 0;
                            });
    // Turns the marks into a list in rising cell order, so later tests walk the reached cells
    // alone.
    for (int c = 0; c < visibility.cellCount; ++c)
    {
        if (visibility.cellMarks[c] != 0 && visibility.clusters.size < visibility.clusters.reservedSize)
            visibility.clusters[visibility.clusters.size++] = c;
    }
}

// The visible objects of [first, end): those a reached cell sees (all when
// outside), whose box passes the planes.
void ListVisibleObjects(OcclusionVisibility& visibility, const Plane* planes, int planeCount, uint32_t first,
                        uint32_t end)
{
    const OcclusionData::View view = ViewOf(visibility.tome);
    // One flag per baked object. It stays empty when the camera is outside the cells, so the loop
    // below must check outsideCells before it reads an element.
    std::vector<uint8_t> seen;
    if (!visibility.outsideCells)
    {
        seen.assign(view.GetObjectCount(), 0);
        for (int32_t i = 0; i < visibility.clusters.size; ++i)
        {
            uint32_t entry, count;
            view.GetCellEntries(uint32_t(visibility.clusters[i]), entry, count);
            // Several cells may see the same object. Setting a flag instead of appending keeps the
            // object from being listed twice.
            for (uint32_t e = entry; e < entry + count; ++e)
                seen[view.GetEntry(e)] = 1;
        }
    }
    visibility.objects.size = 0;
    for (uint32_t o = first; o < end; ++o)
    {
        if (!visibility.outsideCells && seen[o] == 0)
            continue;
        if (!BoxInPlanes(view.GetObject(o).box, planes, planeCount))
            continue;
        // Objects beyond the list's capacity are left out. CreateVisibility sets the capacity to
        // the tome's object count, so there a full range fits.
        if (visibility.objects.size < visibility.objects.reservedSize)
            visibility.objects[visibility.objects.size++] = int32_t(o);
    }
}

// Appends the entries of from missing in into (marks over into's capacity).
void MergeLists(IndexList& into, const IndexList& from, std::vector<uint8_t>& marks)
{
    for (int32_t i = 0; i < from.size; ++i)
    {
        const int32_t index = from[i];
        // The marks must already hold the entries of into; they keep the union free of duplicates.
        // Merging 2, 5 into 0, 2 appends just 5.
        if (index < 0 || size_t(index) >= marks.size() || marks[index] != 0 || into.size >= into.reservedSize)
            continue;
        marks[index] = 1;
        into[into.size++] = index;
    }
}

// Has no fields of its own: what a query needs or produces lives in the tome, the portal state and
// the visibility passed in.
class OcclusionModule final : public IUmbra
{
public:
    // Returns null for anything but valid data. Empty data is an ordinary case and passes
    // silently, while outdated data logs a warning and damaged data an error.
    OcclusionTome* CreateTome(const uint8_t* data, size_t size) override
    {
        switch (OcclusionData::Validate(data, size))
        {
        case OcclusionData::Check::kEmpty:
            return nullptr;
        case OcclusionData::Check::kDeprecated:
            WarningString("Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion "
                          "culling data.");
            return nullptr;
        case OcclusionData::Check::kInvalid:
            ErrorString("The occlusion culling data is damaged and was not loaded.");
            return nullptr;
        case OcclusionData::Check::kValid:
            break;
        }
        // The stored size is taken from the data itself, so it may be read only after Validate has
        // accepted the bytes. The copy lets the caller release its buffer; DeleteTome frees the
        // copy under the same memory label.
        const size_t stored = OcclusionData::View(data).GetStoredSize();
        void* copy = QUELT_MALLOC(kMemCulling, stored);
        std::memcpy(copy, data, stored);
        return static_cast<OcclusionTome*>(copy);
    }

    void DeleteTome(OcclusionTome* tome) override
    {
        if (tome != nullptr)
            QUELT_FREE(kMemCulling, tome);
    }

    size_t GetTomeSize(const OcclusionTome* tome) override
    {
        if (tome == nullptr)
            return 0;
        // Bytes that start with the invalid marker count as size 0, like a null tome, and are not
        // read through a view.
        uint32_t first;
        std::memcpy(&first, GetTomeBytes(tome), 4);
        return first == OcclusionData::kInvalidMarker ? 0 : ViewOf(tome).GetStoredSize();
    }

    int GetStaticObjectCount(const OcclusionTome* tome) override
    {
        return tome != nullptr ? int(ViewOf(tome).GetObjectCount()) : 0;
    }

    // Gives -1 for a null tome or an index out of range.
    int GetObjectUserID(const OcclusionTome* tome, int objectIndex) override
    {
        if (tome == nullptr || objectIndex < 0 || uint32_t(objectIndex) >= ViewOf(tome).GetObjectCount())
            return -1;
        return ViewOf(tome).GetObject(uint32_t(objectIndex)).userID;
    }

    // Our shadow query needs no scratch beyond a small block.
    void* CreateShadowCullingData() override { return QUELT_MALLOC(kMemTempAlloc, 64); }
    void DestroyShadowCullingData(void* data) override
    {
        if (data != nullptr)
            QUELT_FREE(kMemTempAlloc, data);
    }

    IndexList& GetVisibleObjectList(OcclusionVisibility& visibility) override { return visibility.objects; }

    // A caller's index buffer must have room for one int per baked object, because that count
    // becomes the list's capacity whoever allocated it. Without a buffer one is allocated here and
    // ownsObjects records that, for DestroyVisibility. The lists start empty until a query fills
    // them.
    OcclusionVisibility* CreateVisibility(const OcclusionTome* tome, int32_t* indexBuffer,
                                          MemLabelIdentifier label) override
    {
        OcclusionVisibility* visibility = QUELT_NEW(OcclusionVisibility, label)();
        visibility->tome = tome;
        const int objects = GetStaticObjectCount(tome);
        const int cells = tome != nullptr ? int(ViewOf(tome).GetCellCount()) : 0;
        if (indexBuffer == nullptr && objects > 0)
        {
            indexBuffer = static_cast<int32_t*>(QUELT_MALLOC(kMemTempJobAlloc, size_t(objects) * sizeof(int32_t)));
            visibility->ownsObjects = true;
        }
        visibility->objects = IndexList(indexBuffer, 0, objects);
        visibility->cellCount = cells;
        if (cells > 0)
        {
            visibility->clusters =
                IndexList(static_cast<int32_t*>(QUELT_MALLOC(label, size_t(cells) * sizeof(int32_t))), 0, cells);
            visibility->cellMarks = static_cast<uint8_t*>(QUELT_MALLOC(label, size_t(cells)));
            std::memset(visibility->cellMarks, 0, size_t(cells));
        }
        return visibility;
    }

    // Needs the label that was given to CreateVisibility, since the clusters, the marks and the
    // struct itself were allocated under it. An index buffer made by CreateVisibility is freed in
    // any case and under its own label; a caller's buffer is freed only on request.
    void DestroyVisibility(OcclusionVisibility* visibility, bool freeIndexBuffer, MemLabelIdentifier label) override
    {
        if (visibility == nullptr)
            return;
        if (visibility->objects.indices != nullptr && (freeIndexBuffer || visibility->ownsObjects))
            QUELT_FREE(visibility->ownsObjects ? MemLabelIdentifier(kMemTempJobAlloc) : label,
                       visibility->objects.indices);
        if (visibility->clusters.indices != nullptr)
            QUELT_FREE(label, visibility->clusters.indices);
        if (visibility->cellMarks != nullptr)
            QUELT_FREE(label, visibility->cellMarks);
        QUELT_DELETE(visibility, label);
    }

    void SetPortalState(const OcclusionTome* tome, OcclusionPortalState* state, int portalIndex, bool open) override
    {
        if (tome == nullptr || state == nullptr)
            return;
        const uint32_t count = ViewOf(tome).GetPortalCount();
        // The index must fit both the tome and the state, whose count was fixed when it was
        // created; the second check keeps the write inside the state's words.
        if (portalIndex < 0 || uint32_t(portalIndex) >= count || uint32_t(portalIndex) >= PortalWords(state)[0])
        {
            ErrorString("Invalid portal index");
            return;
        }
        // Portal 37, for example, is bit 5 of word 2; the other portals in that word keep their
        // state.
        uint32_t& word = PortalWords(state)[1 + portalIndex / 32];
        const uint32_t bit = 1u << (portalIndex % 32);
        word = open ? (word | bit) : (word & ~bit);
    }

    // Builds the open and closed bits from the scene's portal components. A null result is not an
    // error: readers of the state take it as every portal open. The caller frees the state with
    // FreeOcclusionPortalState.
    OcclusionPortalState* CreatePortalState() override
    {
        SceneSettings* settings = GetSceneSettingsPtr();
        if (settings == nullptr || settings->GetTome() == nullptr)
            return nullptr;
        const OcclusionData::View view = ViewOf(settings->GetTome());
        const uint32_t portals = view.GetPortalCount();
        const SceneSettings::PortalArray& listed = settings->GetPVSPortalsArray();
        if (portals == 0 || listed.empty())
            return nullptr;
        // One word for the count, then the bits rounded up to whole words: 40 portals take 1 + 2 =
        // 3 words.
        const size_t words = 1 + (portals + 31) / 32;
        uint32_t* state = static_cast<uint32_t*>(QUELT_MALLOC(kMemCulling, words * sizeof(uint32_t)));
        state[0] = portals;
        // Every portal starts open, so one whose component is missing, or isn't an
        // OcclusionPortal, blocks nothing.
        for (size_t w = 1; w < words; ++w)
            state[w] = ~0u;
        // Baked user IDs number the renderers first and the portals after them. With 100
        // renderers, user ID 103 is entry 3 of the portal list. The arithmetic is signed and
        // 64-bit so that a smaller ID gives a negative value rather than wrapping round.
        const int64_t objectCount = int64_t(settings->GetPVSObjectsArray().size());
        for (uint32_t i = 0; i < portals; ++i)
        {
            // A user ID below the renderer count would give a negative index.
            const int64_t index = int64_t(view.GetPortal(i).userID) - objectCount;
            if (index < 0 || index >= int64_t(listed.size()))
                continue;
            Object* object = Object::IDToPointer(listed[size_t(index)].GetInstanceID());
            if (object == nullptr || !object->IsDerivedFrom(ClassID(OcclusionPortal)))
                continue;
            OcclusionPortal* portal = static_cast<OcclusionPortal*>(object);
            // Gives the component its bit's index within this state; the index is the portal's
            // place in the tome, not in the scene's list.
            portal->SetPortalIndex(int(i));
            if (!portal->GetEffectiveOpen())
                state[1 + i / 32] &= ~(1u << (i % 32));
        }
        return reinterpret_cast<OcclusionPortalState*>(state);
    }

    // Only ever writes 0, so the caller has to fill lightVisible with nonzero values beforehand;
    // several tests can then narrow the same array.
    void CullLights(const OcclusionVisibility& visibility, const AABB* lightBounds, size_t count,
                    uint8_t* lightVisible) override
    {
        for (size_t i = 0; i < count; ++i)
        {
            if (!BoxVisible(visibility, lightBounds[i]))
                lightVisible[i] = 0;
        }
    }

    // Narrows casters, a list of indexes into casterBounds, to those whose box overlaps the
    // light's. Returns true, with the list untouched, when there is no scratch block; false means
    // that the list has been filtered, perhaps down to nothing. The block's content is not read
    // here.
    bool QueryShadowCasterVisibility(void* shadowCullingData, const OcclusionVisibility& visibility,
                                     const AABB& lightBounds, const AABB* casterBounds, IndexList& casters) override
    {
        if (shadowCullingData == nullptr)
            return true;
        // A light that reaches no visible cell casts no visible shadow.
        if (!BoxVisible(visibility, lightBounds))
        {
            casters.size = 0;
            return false;
        }
        const OcclusionData::Box light = BoxOf(lightBounds);
        // Compacts in place: kept never passes i, so no entry is overwritten before it is read.
        int32_t kept = 0;
        for (int32_t i = 0; i < casters.size; ++i)
        {
            if (OcclusionData::BoxesOverlap(BoxOf(casterBounds[casters[i]]), light))
                casters[kept++] = casters[i];
        }
        casters.size = kept;
        return false;
    }

    // Folds the results of several query jobs into results[0] and visibleList0. Objects and
    // clusters are joined without duplicates, so 0, 2 and 2, 5 give 0, 2, 5. A null first result
    // leaves everything as it was, while later nulls are skipped.
    void CombineVisibilities(IndexList& visibleList0, const OcclusionTome* tome, OcclusionVisibility* const* results,
                             int count) override
    {
        (void)tome;
        if (count <= 0 || results[0] == nullptr)
            return;
        OcclusionVisibility& first = *results[0];
        visibleList0.size = std::min(first.objects.size, visibleList0.reservedSize);
        // visibleList0 may share its buffer with the first result's own list, and memcpy must not
        // be given overlapping ranges.
        if (visibleList0.indices != first.objects.indices && visibleList0.size > 0)
            std::memcpy(visibleList0.indices, first.objects.indices, size_t(visibleList0.size) * sizeof(int32_t));
        if (count == 1)
            return;
        std::vector<uint8_t> objectMarks(size_t(std::max(visibleList0.reservedSize, 0)), 0);
        for (int32_t i = 0; i < visibleList0.size; ++i)
        {
            if (visibleList0[i] >= 0 && visibleList0[i] < visibleList0.reservedSize)
                objectMarks[size_t(visibleList0[i])] = 1;
        }
        // Flags the clusters already in the first result's list; this is separate from its
        // cellMarks, which are joined below.
        std::vector<uint8_t> cellMarks(size_t(first.cellCount), 0);
        for (int32_t i = 0; i < first.clusters.size; ++i)
            cellMarks[size_t(first.clusters[i])] = 1;
        for (int r = 1; r < count; ++r)
        {
            if (results[r] == nullptr)
                continue;
            MergeLists(visibleList0, results[r]->objects, objectMarks);
            MergeLists(first.clusters, results[r]->clusters, cellMarks);
            for (int c = 0; c < first.cellCount && c < results[r]->cellCount; ++c)
                first.cellMarks[c] |= results[r]->cellMarks[c];
            // One result from outside the cells hides nothing, so the joined one mustn't either.
            first.outsideCells = first.outsideCells || results[r]->outsideCells;
        }
        // The merged list is written back, so code that reads the first result sees the same
        // objects as visibleList0.
        first.objects.size = std::min(visibleList0.size, first.objects.reservedSize);
        if (visibleList0.indices != first.objects.indices && first.objects.size > 0)
            std::memcpy(first.objects.indices, visibleList0.indices, size_t(first.objects.size) * sizeof(int32_t));
    }

    // Returns true when no query ran, on a tome mismatch or a bad job index, and false once the
    // lists are filled. Every job walks the cells itself and writes to its visibility, so jobs
    // running side by side each need their own.
    bool QueryPortalVisibility(OcclusionVisibility& visibility, const OcclusionQueryParameters& parameters,
                               int debugValue, int jobIndex, int jobCount) override
    {
        (void)debugValue;
        if (visibility.tome == nullptr || parameters.tome != visibility.tome || jobCount <= 0 || jobIndex < 0 ||
            jobIndex >= jobCount)
            return true;
        ReachCells(visibility, parameters.portalState, parameters.cameraPosition);
        const uint64_t objects = ViewOf(visibility.tome).GetObjectCount();
        // Each range ends where the next begins, so no object is missed or taken twice: 10 objects
        // over 4 jobs give 0-2, 2-5, 5-7 and 7-10, ends excluded. The products are 64-bit so that
        // large counts don't overflow.
        const uint32_t first = uint32_t(objects * uint64_t(jobIndex) / uint64_t(jobCount));
        const uint32_t end = uint32_t(objects * uint64_t(jobIndex + 1) / uint64_t(jobCount));
        ListVisibleObjects(visibility, parameters.planes, parameters.planeCount, first, end);
        return false;
    }

    bool RunQuery(OcclusionVisibility& visibility, const OcclusionTome* tome, const OcclusionPortalState* portalState,
                  const Vector3f& position) override
    {
        if (tome == nullptr || visibility.tome != tome)
            return true;
        ReachCells(visibility, portalState, position);
        // No planes are passed, so the result depends on the position alone and covers every
        // direction.
        ListVisibleObjects(visibility, nullptr, 0, 0, ViewOf(tome).GetObjectCount());
        return false;
    }

    // Keeps the indexes whose box is visible, in place and in their old order.
    void FilterVisibleBoxes(const AABB* boxes, const OcclusionVisibility& visibility, IndexList& list) override
    {
        int32_t kept = 0;
        for (int32_t i = 0; i < list.size; ++i)
        {
            if (BoxVisible(visibility, boxes[list[i]]))
                list[kept++] = list[i];
        }
        list.size = kept;
    }

    // Writes one bit per box and leaves the byte's other bits alone. Without clear a hidden box
    // keeps its old bit, so repeated calls add up what was visible in at least one of them. With
    // output 5 and bit 4, a hidden box gives 1 if clear is set and stays 5 if not.
    void TestBoxesVisible(const AABB* boxes, const OcclusionVisibility& visibility, int first, int end, uint8_t* output,
                          uint8_t bit, bool clear) override
    {
        for (int i = first; i < end; ++i)
        {
            if (BoxVisible(visibility, boxes[i]))
                output[i] |= bit;
            else if (clear)
                output[i] &= uint8_t(~bit);
        }
    }
};

void SetupOcclusionModule()
{
    SetIUmbra(CreateOcclusionModule());
    SetLightOcclusionTest(&CullOccludedLights);
}

// Undoes the set-up in reverse: the light test is unhooked and the global pointer cleared before
// the module is deleted, so neither leads to a destroyed object.
void CleanupOcclusionModule()
{
    SetLightOcclusionTest(nullptr);
    IUmbra* module = GetIUmbra();
    SetIUmbra(nullptr);
    DestroyOcclusionModule(module);
}

// SceneSettings (29) is registered with the core classes, since the scene
// managers are read with or without occlusion; nothing is left to add here.
void RegisterOcclusionClasses(ClassRegistrationContext&) {}
void RegisterOcclusionInternalCalls() {}
} // namespace

// Uses the label under which CreatePortalState allocated the words; null is accepted.
void FreeOcclusionPortalState(OcclusionPortalState* state)
{
    if (state != nullptr)
        QUELT_FREE(kMemCulling, state);
}

// Follows the rule of the cell walk: no state, or an index the state doesn't cover, counts as
// open.
bool IsOcclusionPortalOpen(const OcclusionPortalState* state, int portalIndex)
{
    if (state == nullptr)
        return true;
    const uint32_t* words = PortalWords(state);
    if (portalIndex < 0 || uint32_t(portalIndex) >= words[0])
        return true;
    return ((words[1 + portalIndex / 32] >> (portalIndex % 32)) & 1u) != 0;
}

IUmbra* CreateOcclusionModule()
{
    return QUELT_NEW(OcclusionModule, kMemCulling)();
}

void DestroyOcclusionModule(IUmbra* module)
{
    if (module != nullptr)
        QUELT_DELETE(module, kMemCulling);
}

// Drops hidden lights from visible, a list of indexes into spheres, and returns how many remain;
// entries past that count are leftovers. Without a module the list stays whole.
int CullOccludedLights(const OcclusionVisibility& visibility, const Vector4f* spheres, int* visible, int count)
{
    IUmbra* umbra = GetIUmbra();
    if (umbra == nullptr)
        return count;
    // Fixed chunks on the stack: this runs inside the culling jobs.
    const int kChunk = 32;
    AABB boxes[kChunk];
    uint8_t shown[kChunk];
    int kept = 0;
    for (int first = 0; first < count; first += kChunk)
    {
        // The last chunk may be short: 70 lights run as 32, 32 and 6.
        const int n = std::min(kChunk, count - first);
        for (int i = 0; i < n; ++i)
        {
            const Vector4f& s = spheres[visible[first + i]];
            // A sphere holds its center in x, y, z and its radius in w; the radius serves as the
            // box's extent on each axis, so the box encloses the sphere.
            boxes[i] = AABB(Vector3f(s.x, s.y, s.z), Vector3f(s.w, s.w, s.w));
            // CullLights only clears flags, so each one must start set; the array is reused from
            // chunk to chunk.
            shown[i] = 1;
        }
        umbra->CullLights(visibility, boxes, size_t(n), shown);
        for (int i = 0; i < n; ++i)
            if (shown[i] != 0)
                visible[kept++] = visible[first + i];
    }
    return kept;
}

// Only hands over the callbacks. The module itself comes into being when the manager runs the
// set-up callback.
void RegisterModule_Umbra()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.AddRegisterClassesCallback(&RegisterOcclusionClasses);
    manager.AddRegisterICallsCallback(&RegisterOcclusionInternalCalls);
    manager.AddSetupCallback(&SetupOcclusionModule);
    manager.AddCleanupAllModulesCallback(&CleanupOcclusionModule);
}
