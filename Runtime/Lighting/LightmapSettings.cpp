/*
 * Keeps the lightmap list, its per-scene ranges, its texture ID cache and the renderers' lightmap
 * indices in step as scenes come and go. A loaded scene either becomes the owner of the whole list
 * or is merged into the current settings, with its queued renderers offset by the counts held
 * before the merge. An unloaded scene has its range cut out, and the resulting index shifts are
 * applied to the remaining renderers. A lightmap index is a position in the list, so a change to
 * the order or length below it must be matched in the renderers.
 */
#include "Runtime/Lighting/LightmapSettings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Lighting/IEnlighten.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightingServices.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Textures/BuiltinTextures.h"

QUELT_REGISTER_CORE_CLASS(LightmapSettings, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)

namespace
{
// Falls back to the black texture when the reference resolves to nothing or to another class, and
// to kNoTextureID when there is no black texture either, so callers need no error path.
TextureID ResolvedTextureID(const PPtr<Texture2D>& reference)
{
    Object* object = PPtrBase::Dereference(reference.GetInstanceID());
    if (object != nullptr && object->IsDerivedFrom(ClassID(Texture2D)))
        return static_cast<Texture2D*>(object)->GetTextureID();
    Texture2D* black = GetBlackTexture();
    return black != nullptr ? black->GetTextureID() : kNoTextureID;
}

void LoadedSceneCallback(const int sceneHandle, AwakeFromLoadQueue& queue, int loadingMode)
{
    OnSceneLoadedLightmaps(sceneHandle, queue, loadingMode);
}

void UnloadedSceneCallback(const int sceneHandle)
{
    OnSceneUnloadedLightmaps(sceneHandle);
}

void RegisterCallbacks(void*)
{
    RegisterLightmapSettingsCallbacks();
}

void UnregisterCallbacks(void*)
{
    UnregisterLightmapSettingsCallbacks();
}

// Ties registration to static initialisation and removal to cleanup, so no other code has to call
// the two functions.
StaticInitCleanupRegistrar gLightmapSettingsCallbacks(&RegisterCallbacks, &UnregisterCallbacks, 0);

// The lightmap settings among the queued objects, or null.
LightmapSettings* FindLightmapSettingsInQueue(AwakeFromLoadQueue& queue)
{
    // The first match in queue order wins; later settings objects in the queue are not looked at.
    for (int q = 0; q < AwakeFromLoadQueue::kMaxQueues; ++q)
        for (size_t i = 0; i < queue.GetItemCount(q); ++i)
        {
            Object* object = queue.GetItem(q, i).object;
            if (object != nullptr && object->IsDerivedFrom(ClassID(LightmapSettings)))
                return static_cast<LightmapSettings*>(object);
        }
    return nullptr;
}

// Applies the offsets to every queued renderer already in the object table;
// with dropStatic the static indices become "none" instead (their lightmaps
// were not taken).
void AdjustQueueLightmapIndices(AwakeFromLoadQueue& queue, uint32_t staticOffset, uint32_t realtimeOffset,
                                bool dropStatic)
{
    const LightingServices& services = GetLightingServices();
    if (services.rendererLightmapIndices == nullptr)
        return;
    for (int q = 0; q < AwakeFromLoadQueue::kMaxQueues; ++q)
        for (size_t i = 0; i < queue.GetItemCount(q); ++i)
        {
            // Looks the object up by instance ID, not through the item's pointer, so an item that
            // is not in the object table yet is passed over.
            Object* object = Object::IDToPointer(queue.GetItem(q, i).instanceID);
            uint32_t* packed = object != nullptr ? services.rendererLightmapIndices(*object) : nullptr;
            if (packed == nullptr)
                continue;
            LightmapIndices indices = LightmapIndices::Unpack(*packed);
            // Reserved values stay as they are, so a renderer without a lightmap does not gain
            // one. With an offset of 4, index 1 becomes 5 while 0xFFFF stays 0xFFFF.
            if (indices.index[kStaticLightmap] < kFirstReservedLightmapIndex)
                indices.index[kStaticLightmap] =
                    dropStatic ? 0xFFFF : uint16_t(indices.index[kStaticLightmap] + staticOffset);
            if (indices.index[kDynamicLightmap] < kFirstReservedLightmapIndex)
                indices.index[kDynamicLightmap] = uint16_t(indices.index[kDynamicLightmap] + realtimeOffset);
            *packed = indices.Pack();
        }
}

// Merges the queue's settings into the current ones. Lightmaps, system mapping and probes are
// taken over; the current lightmaps mode is kept even when the loaded one differs.
void MergeAdditiveScene(LightmapSettings& current, int sceneHandle, AwakeFromLoadQueue& queue)
{
    LightmapSettings* loaded = FindLightmapSettingsInQueue(queue);
    if (loaded == nullptr || loaded == &current)
        return;
    const bool hasSystems = loaded->GetEnlightenSceneMapping().HasSystems();
    if (!loaded->GetLightmaps().empty() || hasSystems)
    {
        if (loaded->GetLightmapsMode() != current.GetLightmapsMode())
            WarningString(Format("The loaded level has a different lightmaps mode than the current one. Current: %d. "
                                 "Loaded: %d. Will use: %d.",
                                 current.GetLightmapsMode(), loaded->GetLightmapsMode(), current.GetLightmapsMode())
                              .c_str());
        // The limit is checked before the renderers move, so that a refused
        // scene's renderers point at no lightmap rather than past the list
        // or at another scene's.
        const bool fits =
            loaded->GetLightmaps().empty() ||
            LightmapSettings::CanAppendLightmaps(current.GetLightmaps().size(), loaded->GetLightmaps().size());
        // Both offsets are the counts before the merge, so this must run before AppendLightmaps
        // and AddScene grow the lists. Only static indices are dropped when the lightmaps do not
        // fit; realtime ones are still offset, since the mapping is added either way.
        AdjustQueueLightmapIndices(queue, uint32_t(current.GetLightmaps().size()),
                                   uint32_t(current.GetEnlightenSceneMapping().GetSystemAtlases().size()), !fits);
        // Repeats the limit check itself, so a refused scene is logged here and leaves the list
        // unchanged.
        current.AppendLightmaps(sceneHandle, loaded->GetLightmaps());
        if (hasSystems)
            current.GetEnlightenSceneMapping().AddScene(sceneHandle, loaded->GetEnlightenSceneMapping());
    }
    // Probes are replaced, not combined: the scene merged last wins, and a scene without probes
    // leaves the current ones in place.
    if (Object* probes = loaded->GetLightProbes())
        current.SetLightProbes(probes);
}

void ShiftVisitor(uint32_t& packed, void* user)
{
    // The user pointer is the two-element array built in ShiftRendererLightmapIndices: static
    // shift first, realtime shift second.
    const LightmapIndexShift* shifts = static_cast<const LightmapIndexShift*>(user);
    LightmapIndices indices = LightmapIndices::Unpack(packed);
    indices.index[kStaticLightmap] = shifts[0].Apply(indices.index[kStaticLightmap]);
    indices.index[kDynamicLightmap] = shifts[1].Apply(indices.index[kDynamicLightmap]);
    packed = indices.Pack();
}
} // namespace

LightmapSettings* GetLightmapSettingsPtr()
{
    return static_cast<LightmapSettings*>(GetManagerPtrFromContext(ManagerContext::kLightmapSettings));
}

LightmapSettings::LightmapSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_Lightmaps(kMemRenderer), m_LightmapTextureIDs(kMemRenderer),
      m_LightmapSceneRanges(kMemRenderer), m_RealtimeTextureIDs(kMemRenderer)
{
}

void LightmapSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The cache is not serialized, so it is derived here from the references just loaded.
    RebuildTextureIDCache();
}

// Resets the mode, CPU usage and GI settings only; lightmaps, scene ranges, probes and the mapping
// are left alone.
void LightmapSettings::Reset()
{
    Super::Reset();
    m_LightmapsMode = 1;
    m_RuntimeCPUUsage = 25;
    m_GISettings = GISettings();
}

LightProbes* LightmapSettings::GetLightProbes() const
{
    Object* o = PPtrBase::Dereference(m_LightProbes.GetInstanceID());
    return o != nullptr && o->IsDerivedFrom(ClassID(LightProbes)) ? static_cast<LightProbes*>(o) : nullptr;
}

void LightmapSettings::GetInterpolatedLightProbe(const Vector3f& position, int& cell, float* coefficients) const
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    if (const LightProbes* probes = GetLightProbes())
    {
        float weights[4];
        float t = 0.0f;
        // The weights and t are scratch outputs and are discarded; cell is the one search result
        // handed back, and it stays untouched when there are no probes.
        probes->GetInterpolatedProbe(position, m_GISettings.m_IndirectOutputScale, cell, weights, t, sh);
    }
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        coefficients[i] = sh[i];
}

void LightmapSettings::GetLightProbeByIndex(int index, float* coefficients) const
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    if (const LightProbes* probes = GetLightProbes())
        probes->GetProbeCoefficients(index, m_GISettings.m_IndirectOutputScale, sh);
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        coefficients[i] = sh[i];
}

// Entry i of the cache belongs to lightmap i, so every change to m_Lightmaps must be followed by
// this call. The IDs are a snapshot: a texture that becomes resolvable later shows up only after
// the next rebuild.
void LightmapSettings::RebuildTextureIDCache()
{
    m_LightmapTextureIDs.clear();
    for (const LightmapData& data : m_Lightmaps)
    {
        LightmapTextureIDs ids;
        ids.lightmap = ResolvedTextureID(data.m_Lightmap);
        ids.companion = ResolvedTextureID(data.m_IndirectLightmap);
        m_LightmapTextureIDs.push_back(ids);
    }
}

void LightmapSettings::SetLightmaps(const LightmapDataArray& lightmaps)
{
    // The caller may pass the list from GetLightmaps back in; the copy is then skipped, but ranges
    // and cache are still renewed.
    if (&lightmaps != &m_Lightmaps)
        m_Lightmaps = lightmaps;
    // Without ranges, a later RemoveSceneLightmaps finds nothing to remove, so the new list
    // outlives the unloading of any scene loaded before.
    m_LightmapSceneRanges.clear();
    RebuildTextureIDCache();
}

bool LightmapSettings::AppendLightmaps(int sceneHandle, const LightmapDataArray& lightmaps)
{
    if (lightmaps.empty())
        return true;
    const size_t current = m_Lightmaps.size();
    // The sum must stay below 0xFFFE: 65530 held plus 3 gives 65533 and is accepted, plus 4 gives
    // 65534 and is refused.
    if (!CanAppendLightmaps(current, lightmaps.size()))
    {
        ErrorString(Format("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ",
                           int(lightmaps.size()), int(kMaxLightmaps))
                        .c_str());
        return false;
    }
    for (const LightmapData& data : lightmaps)
        m_Lightmaps.push_back(data);
    SceneRange range;
    range.sceneHandle = sceneHandle;
    range.first = uint32_t(current);
    range.count = uint32_t(lightmaps.size());
    m_LightmapSceneRanges.push_back(range);
    RebuildTextureIDCache();
    return true;
}

// Cuts the scene's lightmaps out and returns how higher indices move. With ranges (0,2), (2,3) and
// (5,4), removing the middle one shrinks the list from 9 to 6, turns the last range into (2,4) and
// returns firstIndex 5, delta -3, so index 6 becomes 3. The caller must pass the shift on to the
// renderers.
LightmapIndexShift LightmapSettings::RemoveSceneLightmaps(int sceneHandle)
{
    size_t position = 0;
    while (position < m_LightmapSceneRanges.size() && m_LightmapSceneRanges[position].sceneHandle != sceneHandle)
        ++position;
    if (position == m_LightmapSceneRanges.size())
        return LightmapIndexShift();
    const SceneRange range = m_LightmapSceneRanges[position];
    // Added in 64 bits so the sum cannot wrap. A range reaching past the list removes nothing.
    if (uint64_t(range.first) + range.count > m_Lightmaps.size())
        return LightmapIndexShift();
    std::move(m_Lightmaps.begin() + range.first + range.count, m_Lightmaps.end(), m_Lightmaps.begin() + range.first);
    m_Lightmaps.resize_initialized(m_Lightmaps.size() - range.count);
    m_LightmapSceneRanges.erase(m_LightmapSceneRanges.begin() + long(position));
    // Ranges are appended in list order, so exactly those after the erased one start higher and
    // move down.
    for (size_t i = position; i < m_LightmapSceneRanges.size(); ++i)
        m_LightmapSceneRanges[i].first -= range.count;
    RebuildTextureIDCache();
    // The erased range was the last, so no lightmap moved and no renderer needs renumbering.
    if (position == m_LightmapSceneRanges.size())
        return LightmapIndexShift();
    LightmapIndexShift shift;
    shift.firstIndex = range.first + range.count;
    shift.delta = -int32_t(range.count);
    return shift;
}

void LightmapSettings::ResetLightmapSceneRanges(int sceneHandle)
{
    // Clearing first means an empty list ends up with no range at all; otherwise the new range
    // keeps its default first of 0.
    m_LightmapSceneRanges.clear();
    if (m_Lightmaps.empty())
        return;
    SceneRange range;
    range.sceneHandle = sceneHandle;
    range.count = uint32_t(m_Lightmaps.size());
    m_LightmapSceneRanges.push_back(range);
}

void LightmapSettings::SetRealtimeLightmapTextureIDs(const RealtimeLightmapTextureIDs* triples, size_t count)
{
    // The old list is dropped before copying, so triples must not point into it; a count of 0 just
    // empties it.
    m_RealtimeTextureIDs.clear();
    for (size_t i = 0; i < count; ++i)
        m_RealtimeTextureIDs.push_back(triples[i]);
}

void OnSceneLoadedLightmaps(int sceneHandle, AwakeFromLoadQueue& queue, int loadingMode)
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    if (loadingMode == 1 || loadingMode == 5)
        MergeAdditiveScene(*settings, sceneHandle, queue);
    else
    {
        // In the other modes the scene takes ownership of everything the settings hold, so
        // unloading it later removes all of that.
        settings->GetEnlightenSceneMapping().ResetSceneRanges(sceneHandle);
        if (!settings->GetLightmaps().empty())
            settings->ResetLightmapSceneRanges(sceneHandle);
    }
    // Runs after the mapping has been merged or reset, whichever branch was taken.
    if (IEnlighten* gi = GetIEnlighten())
        gi->LoadSceneGI(sceneHandle);
}

void OnSceneUnloadedLightmaps(int sceneHandle)
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    // Stays an empty shift when the scene has no mapping range, so realtime indices are then left
    // unchanged.
    LightmapIndexShift realtime;
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const int range = mapping.FindSceneRange(sceneHandle);
    if (range >= 0)
    {
        realtime = mapping.RemoveScene(range);
        if (IEnlighten* gi = GetIEnlighten())
            gi->UpdateScene(QueltStr());
    }
    const LightmapIndexShift baked = settings->RemoveSceneLightmaps(sceneHandle);
    // Both removals come first so that one walk over the renderers applies both shifts.
    ShiftRendererLightmapIndices(baked, realtime);
}

void RegisterLightmapSettingsCallbacks()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // Unregistering first keeps a repeated call from leaving the callback registered twice.
    callbacks.afterAwakeFromLoadOfScene.Unregister(&LoadedSceneCallback);
    callbacks.afterAwakeFromLoadOfScene.Register(&LoadedSceneCallback);
    callbacks.sceneUnloaded.Unregister(&UnloadedSceneCallback);
    callbacks.sceneUnloaded.Register(&UnloadedSceneCallback);
}

void UnregisterLightmapSettingsCallbacks()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.afterAwakeFromLoadOfScene.Unregister(&LoadedSceneCallback);
    callbacks.sceneUnloaded.Unregister(&UnloadedSceneCallback);
}

void ShiftRendererLightmapIndices(const LightmapIndexShift& staticShift, const LightmapIndexShift& realtimeShift)
{
    // Skips the walk over all renderers when nothing moved, as after unloading the scene appended
    // last.
    if (staticShift.IsEmpty() && realtimeShift.IsEmpty())
        return;
    const LightingServices& services = GetLightingServices();
    if (services.forEachRendererLightmapIndices == nullptr)
        return;
    LightmapIndexShift shifts[2] = {staticShift, realtimeShift};
    services.forEachRendererLightmapIndices(&ShiftVisitor, shifts);
}

void OffsetQueueLightmapIndices(AwakeFromLoadQueue& queue, uint32_t staticOffset, uint32_t realtimeOffset)
{
    AdjustQueueLightmapIndices(queue, staticOffset, realtimeOffset, false);
}
