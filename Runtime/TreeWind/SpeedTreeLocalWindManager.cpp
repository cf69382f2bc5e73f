/*
 * Decides which wind sways each tree renderer and writes that wind's values into the renderer's
 * shader property sheet. A renderer's request goes through GetWindForRenderer, which returns the
 * asset's shared wind, a pooled local wind or null and marks the winds it touches as used. The
 * next UpdateLocalWinds retargets and advances the marked winds, then moves the manager's time on,
 * which makes the cached directional wind stale and lets renderers take in new phase deltas.
 * ApplyWindProperties then writes by fixed float offsets, so a sheet must first go through
 * SetupWindPropertyLayout with the same billboard flag. Initialization creates the pool, the
 * manager and the layout hashes that the sheet code relies on.
 */
#include "Runtime/TreeWind/SpeedTreeLocalWindManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Lighting/Wind/WindZone.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/TreeWind/SpeedTreeWindAsset.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
struct WindPropertyNames
{
    ShaderLang::FastPropertyName enabled{"_WindEnabled"};
    ShaderLang::FastPropertyName animation{"_ST_WindAnimation"};
    // Indexed by SpeedTreeWindShaderVector, and also the order in which the full layout is set up.
    // With `_WindEnabled` as float 0, vector i starts at float 1 + 4 * i:
    // `_ST_WindBranchAdherences`, at index 6, starts at float 25. Reordering the names would break
    // the copies that use these offsets.
    ShaderLang::FastPropertyName vectors[kWindShaderVectors] = {
        ShaderLang::FastPropertyName("_ST_WindVector"),           ShaderLang::FastPropertyName("_ST_WindGlobal"),
        ShaderLang::FastPropertyName("_ST_WindBranch"),           ShaderLang::FastPropertyName("_ST_WindBranchTwitch"),
        ShaderLang::FastPropertyName("_ST_WindBranchWhip"),       ShaderLang::FastPropertyName("_ST_WindBranchAnchor"),
        ShaderLang::FastPropertyName("_ST_WindBranchAdherences"), ShaderLang::FastPropertyName("_ST_WindTurbulences"),
        ShaderLang::FastPropertyName("_ST_WindLeaf1Ripple"),      ShaderLang::FastPropertyName("_ST_WindLeaf1Tumble"),
        ShaderLang::FastPropertyName("_ST_WindLeaf1Twitch"),      ShaderLang::FastPropertyName("_ST_WindLeaf2Ripple"),
        ShaderLang::FastPropertyName("_ST_WindLeaf2Tumble"),      ShaderLang::FastPropertyName("_ST_WindLeaf2Twitch"),
        ShaderLang::FastPropertyName("_ST_WindFrondRipple")};
};

// A function-local static, so the names are built on the first call rather than during static
// initialization. Initialization makes that call early, and later calls only return the reference.
const WindPropertyNames& PropertyNames()
{
    static const WindPropertyNames names;
    return names;
}

// In sheet order: their floats start at 1, 5 and 9, after `_WindEnabled` at 0. The copies in
// ApplyWindProperties and CopyBillboardWindProperties assume this order.
const SpeedTreeWindShaderVector kBillboardVectors[3] = {kWindVector, kWindGlobal, kWindBranchAdherences};

SpeedTreeLocalWindManager* gManager = nullptr;
MemoryPool* gLocalWindPool = nullptr;
// Hashes of an all-zero sheet in each layout. ApplyWindProperties compares a sheet's hash with
// them to see that it is already cleared, and then skips the write.
uint32_t gZeroFullHash = 0;
uint32_t gZeroBillboardHash = 0;
// Every sheet of a layout has the same names, offsets and flags: their part
// of the hash is taken once.
uint32_t gFullLayoutHash = 0;
uint32_t gBillboardLayoutHash = 0;

StaticInitCleanupRegistrar gLocalWindRegistrar(&InitializeSpeedTreeLocalWind, &CleanupSpeedTreeLocalWind, 1);

// Room for 20 local winds, rounded up to a whole multiple of 4096 bytes. If an entry took 500
// bytes, 10000 would become 14095 / 4096 = 3 blocks, or 12288 bytes.
int PoolBubbleSize()
{
    const int bytes = int(sizeof(SpeedTreeLocalWind)) * 20;
    return (bytes + 4095) / 4096 * 4096;
}

// Either layout's values begin the value buffer in property order.
float* SheetValues(ShaderPropertySheet& sheet)
{
    return reinterpret_cast<float*>(sheet.GetValueBufferForWriting());
}

// The last value bytes hashed for each of the last eight winds, per layout:
// renderers on one wind whose phases moved together fill equal sheets, and
// their hash (a serial chain over every word, the bulk of the work) is taken
// once. Equal bytes under the same layout hash give the same hash, so a
// stale entry (a wind's address reused) only misses. A full sheet of a wind
// holds nothing but 1, the wind's shader values and the renderer's phases
// at their slots: its memo keeps those sources too (the values by the
// wind's stamp for them), and equal sources mean equal bytes. They are
// compared instead of the sheet just written, whose bytes, stored a float at
// a time at the phases, would be read back before the stores settle.
struct SheetHashMemo
{
    const SpeedTreeWind* wind = nullptr;
    uint32_t layoutHash = 0;
    uint32_t hash = 0;
    size_t size = 0;
    bool fromSources = false;
    // Three floats more than a full sheet, which has 1 + 60 values. HashWindSheet checks the size
    // against this array before it copies anything in.
    uint8_t values[(kWindSheetValues + 3) * sizeof(float)];
    uint64_t sourceStamp = 0;
    float phases[kWindOscillators];
};
struct SheetHashMemos
{
    SheetHashMemo entries[8];
    // Counts replacements, not hits, so the entry filled longest ago goes first even if it is
    // still in use. The ninth new wind gives 8 % 8 = 0 and overwrites entry 0.
    unsigned next = 0;
};
// One set per thread, so no lock is needed. Index 0 serves full sheets and 1 billboards, which
// keeps the two layouts from pushing out each other's entries.
thread_local SheetHashMemos tHashMemos[2];

// Whether the wind's shader values and the renderer's phases are the ones
// the memo's sheet was filled from. Bit for bit, as the bytes would be.
bool SameSources(const SheetHashMemo& memo, const SpeedTreeWind& wind, const float* phases)
{
    if (wind.GetShaderValuesStamp() != memo.sourceStamp)
        return false;
    // A float at a time, as the phases were stored.
    uint32_t difference = 0;
#pragma GCC unroll 10
    for (int k = 0; k < kWindOscillators; ++k)
    {
        uint32_t x, y;
        std::memcpy(&x, phases + k, sizeof x);
        std::memcpy(&y, memo.phases + k, sizeof y);
        // Gathers the differing bits of all phases without leaving early. Comparing bits makes 0.0
        // and -0.0 differ, as they would in the hash, while identical NaNs count as equal.
        difference |= x ^ y;
    }
    return difference == 0;
}

// `phases` (the renderer's, past the time) only for a sheet filled from
// `wind` in the full layout.
void HashWindSheet(ShaderPropertySheet& sheet, bool billboard, const SpeedTreeWind* wind, const float* phases)
{
    const uint32_t layoutHash = billboard ? gBillboardLayoutHash : gFullLayoutHash;
    const size_t size = sheet.GetValueBufferSize();
    // These sheets bypass the memo: the buffer would not fit in its copy, or there are no
    // properties to hash.
    if (size > sizeof(SheetHashMemo::values) || sheet.GetPropertyCount() == 0)
    {
        sheet.ComputeHashFromLayout(layoutHash);
        return;
    }
    SheetHashMemos& memos = tHashMemos[billboard ? 1 : 0];
    SheetHashMemo* memo = nullptr;
    for (SheetHashMemo& entry : memos.entries)
        if (entry.wind == wind)
        {
            memo = &entry;
            break;
        }
    const uint8_t* values = sheet.GetValueBufferForWriting();
    // The exact size matters here: a buffer with additional values would hold bytes that the stamp
    // and phases do not account for, so it is compared byte by byte instead.
    const bool fromSources = phases != nullptr && wind != nullptr && size == kWindSheetValues * sizeof(float);
    if (memo == nullptr)
    {
        memo = &memos.entries[memos.next++ % 8];
        memo->wind = wind;
        memo->size = 0;
    }
    else if (memo->size == size && memo->layoutHash == layoutHash &&
             (fromSources ? memo->fromSources && SameSources(*memo, *wind, phases)
                          : std::memcmp(memo->values, values, size) == 0))
    {
        sheet.SetHashFromEqualValues(memo->hash);
        return;
    }
    memo->hash = sheet.ComputeHashFromLayout(layoutHash);
    memo->layoutHash = layoutHash;
    memo->size = size;
    std::memcpy(memo->values, values, size);
    // Records which kind of comparison the entry supports. An entry filled without sources has no
    // valid stamp or phases, so a later lookup by sources must miss.
    memo->fromSources = fromSources;
    if (fromSources)
    {
        memo->sourceStamp = wind->GetShaderValuesStamp();
        std::memcpy(memo->phases, phases, sizeof memo->phases);
    }
}

// An exact test without tolerance: even a very faint wind counts as wind.
bool IsZero(const Vector3f& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}
} // namespace

SpeedTreeLocalWindManager::SpeedTreeLocalWindManager() : m_SharedWinds(kMemTerrain), m_LocalWinds(kMemTerrain) {}

// The arrays hold bare pointers, so the shared winds themselves are left untouched.
SpeedTreeLocalWindManager::~SpeedTreeLocalWindManager() = default;

// A linear search. The result points into m_SharedWinds, so it must not be kept across
// RegisterWind or UnregisterWind, which can move the elements.
SpeedTreeLocalWindManager::SharedWind* SpeedTreeLocalWindManager::FindShared(const SpeedTreeWind* wind)
{
    for (SharedWind& shared : m_SharedWinds)
        if (shared.wind == wind)
            return &shared;
    return nullptr;
}

bool SpeedTreeLocalWindManager::IsRegistered(const SpeedTreeWind* wind) const
{
    return const_cast<SpeedTreeLocalWindManager*>(this)->FindShared(wind) != nullptr;
}

void SpeedTreeLocalWindManager::RegisterWind(SpeedTreeWind* wind)
{
    if (wind == nullptr || FindShared(wind) != nullptr)
        return;
    // Happens only for a wind not yet in the list. Registering one twice therefore does not reset
    // its motion.
    wind->Advance(false, double(m_CurrentTime));
    if (m_SharedWinds.size() == m_SharedWinds.capacity())
        m_SharedWinds.reserve(std::max<size_t>(1, m_SharedWinds.capacity() * 2));
    m_SharedWinds.push_back(SharedWind{wind, false});
}

// Only forgets the pointer; the wind is neither changed nor freed. A wind that was never
// registered is ignored. Since the manager keeps a bare pointer, this has to happen before the
// wind is destroyed.
void SpeedTreeLocalWindManager::UnregisterWind(SpeedTreeWind* wind)
{
    for (size_t i = 0; i < m_SharedWinds.size(); ++i)
        if (m_SharedWinds[i].wind == wind)
        {
            m_SharedWinds.erase(m_SharedWinds.begin() + std::ptrdiff_t(i));
            return;
        }
}

// Adds direction times strength for each directional zone: (1,0,0) at 2 and (0,0,1) at 3 give
// (2,0,3). The result is keyed by the manager's time, so a zone changed after the first request is
// seen only once the time moves. It also refreshes m_CachedAnySphericalZone, so that flag is
// current only after this call.
Vector3f SpeedTreeLocalWindManager::ComputeGlobalWind()
{
    if (m_CachedGlobalWindTime == m_CurrentTime)
        return m_CachedGlobalWind;
    // Directional zones do not depend on the box.
    const AABB anywhere(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    Vector3f sum(0, 0, 0);
    bool anySpherical = false;
    for (WindZoneListNode& node : GetWindManager().GetZones())
    {
        const WindZone& zone = *node.GetData();
        Vector4f wind;
        anySpherical = anySpherical || zone.GetMode() == kWindZoneModeSpherical;
        if (zone.GetMode() == kWindZoneModeDirectional && zone.ComputeSpeedTreeWind(anywhere, wind))
            sum += Vector3f(wind.x, wind.y, wind.z) * wind.w;
    }
    m_CachedAnySphericalZone = anySpherical;
    m_CachedGlobalWind = sum;
    m_CachedGlobalWindTime = m_CurrentTime;
    return sum;
}

// Depends on the box, so unlike the directional sum it is not cached and walks the zones on each
// call. FindOrCreateLocalWind calls it only for a renderer without a local wind, and
// UpdateLocalWinds once for each used entry.
Vector3f SpeedTreeLocalWindManager::ComputeSphericalWind(const AABB& bounds) const
{
    Vector3f sum(0, 0, 0);
    for (WindZoneListNode& node : GetWindManager().GetZones())
    {
        const WindZone& zone = *node.GetData();
        Vector4f wind;
        if (zone.GetMode() == kWindZoneModeSpherical && zone.ComputeSpeedTreeWind(bounds, wind))
            sum += Vector3f(wind.x, wind.y, wind.z) * wind.w;
    }
    return sum;
}

// Returns null when there is no pool or it gives no memory; callers then fall back to the shared
// wind. The entry is built in place in pool memory, so it has to be freed through EraseLocalWind
// and not with delete.
SpeedTreeLocalWind* SpeedTreeLocalWindManager::NewLocalWind()
{
    void* memory = gLocalWindPool != nullptr ? gLocalWindPool->Allocate() : nullptr;
    if (memory == nullptr)
        return nullptr;
    SpeedTreeLocalWind* entry = new (memory) SpeedTreeLocalWind();
    // Inserting at the lower bound keeps the array sorted by address, which the binary search in
    // EraseLocalWind depends on.
    m_LocalWinds.insert(std::lower_bound(m_LocalWinds.begin(), m_LocalWinds.end(), entry), entry);
    return entry;
}

void SpeedTreeLocalWindManager::EraseLocalWind(SpeedTreeLocalWind* entry)
{
    SpeedTreeLocalWind** it = std::lower_bound(m_LocalWinds.begin(), m_LocalWinds.end(), entry);
    // A pointer that is not in the list is left alone, so it is neither destroyed nor handed to
    // the pool.
    if (it == m_LocalWinds.end() || *it != entry)
        return;
    m_LocalWinds.erase(it);
    entry->~SpeedTreeLocalWind();
    gLocalWindPool->Deallocate(entry);
}

// Takes the pointer by value, so the caller's slot still holds the old address afterwards and must
// be cleared by the caller.
void SpeedTreeLocalWindManager::ReleaseLocalWind(SpeedTreeLocalWind* entry)
{
    if (entry != nullptr)
        EraseLocalWind(entry);
}

SpeedTreeWind* SpeedTreeLocalWindManager::FindOrCreateLocalWind(const AABB& bounds, SpeedTreeLocalWind*& slot,
                                                                const SpeedTreeWindAsset* asset)
{
    // Comes first because it also refreshes the spherical-zone flag read below.
    const Vector3f global = ComputeGlobalWind();
    SpeedTreeWind* assetWind = asset != nullptr ? const_cast<SpeedTreeWind*>(&asset->GetWind()) : nullptr;
    SharedWind* shared = assetWind != nullptr ? FindShared(assetWind) : nullptr;
    // A calm, settled wind in still air is left alone.
    if (shared != nullptr && shared->wind->GetTargetStrength() == 0.0f && !shared->wind->IsInTransition() &&
        IsZero(global))
        shared = nullptr;
    if (shared != nullptr)
        shared->used = true;

    if (slot == nullptr)
    {
        const Vector3f local = m_CachedAnySphericalZone ? ComputeSphericalWind(bounds) : Vector3f(0, 0, 0);
        if (IsZero(local) || assetWind == nullptr)
            return shared != nullptr ? shared->wind : nullptr;
        SpeedTreeLocalWind* entry = NewLocalWind();
        if (entry == nullptr)
            return shared != nullptr ? shared->wind : nullptr;
        slot = entry;
        // Continues from the shared state, so the tree does not jump.
        if (shared != nullptr)
            entry->wind = *shared->wind;
        else
        {
            // Reached when the asset's wind is not registered or was skipped as calm. There is no
            // motion to continue, so only the parameters are taken, and the entry is brought to
            // the current time before it gets its target.
            entry->wind.CopyParameters(*assetWind);
            entry->wind.Advance(true, double(m_CurrentTime));
        }
        entry->wind.SetFromWindVector(local + global);
    }

    SpeedTreeLocalWind& entry = *slot;
    // Stored on each request, so the next update samples the spherical zones where the renderer
    // was last seen.
    entry.bounds = bounds;
    const SpeedTreeWind& wind = entry.wind;
    const Vector3f target = wind.GetTargetDirection() * wind.GetTargetStrength();
    // A local wind ends only when it has settled on the directional wind alone. After a tree
    // leaves a spherical zone, the update retargets its entry to the global wind, and the entry
    // stays until that transition is over, so the switch to the shared wind is not visible. The
    // limit is on the squared length: a difference of 0.000005 gives 2.5e-11 and releases the
    // entry.
    if (!wind.IsInTransition() && SqrMagnitude(global - target) <= 1e-10f)
    {
        EraseLocalWind(slot);
        slot = nullptr;
        return shared != nullptr ? shared->wind : nullptr;
    }
    entry.used = true;
    return &entry.wind;
}

SpeedTreeWind* SpeedTreeLocalWindManager::GetWindForRenderer(RendererWindPhases& phases, SpeedTreeLocalWind*& slot,
                                                             const AABB& bounds, const SpeedTreeWindAsset* asset)
{
    SpeedTreeWind* wind = FindOrCreateLocalWind(bounds, slot, asset);
    if (wind == nullptr)
    {
        // Clears the stored time as well as the phases, so a renderer that gets wind again starts
        // its phases from zero.
        std::fill(phases.values, phases.values + kWindOscillators + 1, 0.0f);
        return nullptr;
    }
    // A renderer may ask several times in a frame, but the deltas must be added once. The stored
    // time is a copy of m_CurrentTime, so the exact comparison is reliable.
    if (phases.values[0] != m_CurrentTime)
    {
        phases.values[0] = m_CurrentTime;
        wind->AddPhaseDeltas(phases.values + 1);
    }
    return wind;
}

void SpeedTreeLocalWindManager::UpdateLocalWinds(float time)
{
    // Still the previous frame's time here: its directional wind is reused.
    const Vector3f global = ComputeGlobalWind();
    for (SharedWind& shared : m_SharedWinds)
    {
        if (shared.used)
        {
            shared.wind->SetFromWindVector(global);
            shared.wind->Advance(true, double(time));
            // The mark lasts for one update: a wind that no renderer requests before the next one
            // is not advanced then.
            shared.used = false;
        }
        else
            shared.wind->SetLastTime(double(time));
    }
    for (SpeedTreeLocalWind* entry : m_LocalWinds)
    {
        if (entry->used)
        {
            entry->wind.SetFromWindVector(ComputeSphericalWind(entry->bounds) + global);
            entry->wind.Advance(true, double(time));
            entry->used = false;
        }
        else
            entry->wind.SetLastTime(double(time));
    }
    // Must stay last. Changing it earlier would make ComputeGlobalWind miss its cache above;
    // changing it here invalidates that cache for the coming frame and opens the next round of
    // phase deltas.
    m_CurrentTime = time;
}

SpeedTreeLocalWindManager& GetSpeedTreeLocalWindManager()
{
    // Creates the manager on demand, for callers that run before the registered initialization.
    // Code that must not bring it into being uses FindSpeedTreeLocalWindManager.
    if (gManager == nullptr)
        InitializeSpeedTreeLocalWind();
    return *gManager;
}

SpeedTreeLocalWindManager* FindSpeedTreeLocalWindManager()
{
    return gManager;
}

void UpdateSpeedTreeWindHook()
{
    GetSpeedTreeLocalWindManager().UpdateLocalWinds(float(GetTimeManager().GetCurTime()));
}

void InitializeSpeedTreeLocalWind(void*)
{
    // Both the registrar and GetSpeedTreeLocalWindManager can lead here, so a second call must not
    // replace the live pool and manager.
    if (gManager != nullptr)
        return;
    gLocalWindPool = QUELT_NEW(MemoryPool, kMemTerrain)(true, "SpeedTreeLocalWind", int(sizeof(SpeedTreeLocalWind)),
                                                        PoolBubbleSize(), kMemTerrain);
    gManager = QUELT_NEW(SpeedTreeLocalWindManager, kMemTerrain)();
    gPlayerLoopCallbacks.TreeWindUpdate = &UpdateSpeedTreeWindHook;
    (void)PropertyNames();
    // A scratch sheet used only to take the hashes. Setup clears it, so the same sheet serves both
    // layouts, and each pair of hashes must be taken before the next setup.
    ShaderPropertySheet* sheet = QUELT_NEW(ShaderPropertySheet, kMemTempAlloc)(kMemTempAlloc);
    SetupWindPropertyLayout(*sheet, false);
    gZeroFullHash = sheet->ComputeHash();
    gFullLayoutHash = sheet->ComputeLayoutHash();
    SetupWindPropertyLayout(*sheet, true);
    gZeroBillboardHash = sheet->ComputeHash();
    gBillboardLayoutHash = sheet->ComputeLayoutHash();
    QUELT_DELETE(sheet, kMemTempAlloc);
}

void CleanupSpeedTreeLocalWind(void*)
{
    // The callback is cleared only if it is still this hook, so one installed by other code stays
    // in place.
    if (gPlayerLoopCallbacks.TreeWindUpdate == &UpdateSpeedTreeWindHook)
        gPlayerLoopCallbacks.TreeWindUpdate = nullptr;
    // The manager goes before the pool because its list points into pool memory.
    QUELT_DELETE(gManager, kMemTerrain);
    gManager = nullptr;
    QUELT_DELETE(gLocalWindPool, kMemTerrain);
    gLocalWindPool = nullptr;
}

void SetupWindPropertyLayout(ShaderPropertySheet& sheet, bool billboard)
{
    const WindPropertyNames& names = PropertyNames();
    sheet.Clear(true);
    // One float plus three vectors for a billboard, or plus fifteen for the full layout.
    sheet.ReserveProperties(billboard ? 4 : 16);
    // Set first so that it occupies float 0; all the offsets used for writing count from there.
    sheet.SetFloat(names.enabled, 0.0f);
    const Vector4f zero(0, 0, 0, 0);
    if (billboard)
        for (SpeedTreeWindShaderVector v : kBillboardVectors)
            sheet.SetVector(names.vectors[v], zero);
    else
        for (const ShaderLang::FastPropertyName& name : names.vectors)
            sheet.SetVector(name, zero);
}

void ApplyWindProperties(ShaderPropertySheet& sheet, bool billboard, const SpeedTreeWind* wind,
                         const RendererWindPhases& phases)
{
    const size_t count = billboard ? kWindBillboardSheetValues : kWindSheetValues;
    // A sheet laid out some other way is left alone rather than overrun.
    if (sheet.GetValueBufferSize() < count * sizeof(float))
        return;
    float* values = SheetValues(sheet);
    if (wind != nullptr)
    {
        const float* source = wind->GetShaderValues();
        values[0] = 1.0f;
        if (billboard)
        {
            // Copies `_ST_WindVector` and `_ST_WindGlobal` in one go, as they are adjacent in the
            // wind's values too.
            std::memcpy(values + 1, source + kWindVector * 4, 8 * sizeof(float));
            std::memcpy(values + 9, source + kWindBranchAdherences * 4, 4 * sizeof(float));
            // Float 5 is the first component of `_ST_WindGlobal`. Billboards carry no phase, so
            // whatever the wind holds there is cleared.
            values[1 + 4] = 0.0f;
        }
        else
        {
            std::memcpy(values + 1, source, kWindShaderValues * sizeof(float));
#pragma GCC unroll 10
            // Runs after the copy so that the renderer's own phases replace the wind's at those
            // slots. Slots count within the shader values, hence the 1 for `_WindEnabled`; phases
            // also start at 1, after the stored time.
            for (int k = 0; k < kWindOscillators; ++k)
                values[1 + kWindPhaseSlots[k]] = phases.values[1 + k];
        }
    }
    else
    {
        // Relies on the hash having been updated after the last write. A sheet that stays without
        // wind then costs one comparison per call.
        if (sheet.GetHash() == (billboard ? gZeroBillboardHash : gZeroFullHash))
            return;
        std::fill(values, values + count, 0.0f);
    }
    HashWindSheet(sheet, billboard, wind, wind != nullptr && !billboard ? phases.values + 1 : nullptr);
}

// The destination is cleared before the source is read, so the two must be different sheets. If
// the source is too short for the full layout, the destination stays all zero, with `_WindEnabled`
// at 0.
void CopyBillboardWindProperties(ShaderPropertySheet& destination, const ShaderPropertySheet& source)
{
    SetupWindPropertyLayout(destination, true);
    if (source.GetValueBufferSize() < kWindSheetValues * sizeof(float))
        return;
    const float* from = &source.GetValueAt<float>(0);
    float* to = SheetValues(destination);
    // Floats 0 to 8 are the enabled flag and the first two vectors, placed alike in both layouts.
    // The third sits at 25 to 28 in the full sheet and moves to 9 to 12.
    std::memcpy(to, from, 9 * sizeof(float));
    std::memcpy(to + 9, from + 25, 4 * sizeof(float));
    to[1 + 4] = 0.0f;
}
