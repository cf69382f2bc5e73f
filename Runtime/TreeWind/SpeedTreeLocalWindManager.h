#pragma once
// SpeedTreeLocalWindManager: the shared winds of the tree assets (blown by
// the directional wind zones) and the local winds that trees standing in a
// spherical zone get for themselves; once a frame it retargets and advances
// the winds some renderer used, and it fills the renderers' wind sheets.
// Each renderer keeps its own oscillator phases so that its motion stays
// continuous between the shared and a local wind. One per process; main
// thread only, nothing locked.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/TreeWind/SpeedTreeWind.h"

#include <cstdint>

class ShaderPropertySheet;
class SpeedTreeWindAsset;

// What the tree code keeps per renderer: [0] the manager time whose phase
// deltas were last taken in, [1..10] the renderer's ten phases.
struct RendererWindPhases
{
    float values[kWindOscillators + 1] = {};
};

struct SpeedTreeLocalWind
{
    AABB bounds;
    SpeedTreeWind wind;
    bool used = false;
};

// The values of a full wind sheet (`_WindEnabled` and the 15 vectors) and of
// a billboard's (`_WindEnabled`, `_ST_WindVector`, `_ST_WindGlobal`,
// `_ST_WindBranchAdherences`).
const int kWindSheetValues = 1 + kWindShaderValues;
const int kWindBillboardSheetValues = 13;

class SpeedTreeLocalWindManager
{
public:
    SpeedTreeLocalWindManager();
    ~SpeedTreeLocalWindManager();
    SpeedTreeLocalWindManager(const SpeedTreeLocalWindManager&) = delete;
    SpeedTreeLocalWindManager& operator=(const SpeedTreeLocalWindManager&) = delete;

    // Resets the block to the neutral values at the current time and keeps
    // it, unused, once.
    void RegisterWind(SpeedTreeWind* wind);
    void UnregisterWind(SpeedTreeWind* wind);
    bool IsRegistered(const SpeedTreeWind* wind) const;
    size_t GetSharedWindCount() const { return m_SharedWinds.size(); }
    size_t GetLocalWindCount() const { return m_LocalWinds.size(); }

    // The directional zones' summed wind, computed at most once per time.
    Vector3f ComputeGlobalWind();
    // The wind a renderer at `bounds` uses (the asset's shared wind, its
    // local wind, or null), creating and releasing the local wind in `slot`.
    SpeedTreeWind* FindOrCreateLocalWind(const AABB& bounds, SpeedTreeLocalWind*& slot,
                                         const SpeedTreeWindAsset* asset);
    // The same, taking the wind's phase growth into the renderer's phases
    // once per time; without a wind the phases are cleared.
    SpeedTreeWind* GetWindForRenderer(RendererWindPhases& phases, SpeedTreeLocalWind*& slot, const AABB& bounds,
                                      const SpeedTreeWindAsset* asset);
    // Once a frame: retargets and advances the winds used since the last
    // update to `time`; the others only move their last time.
    void UpdateLocalWinds(float time);
    // Gives a local wind back to the pool; null does nothing.
    void ReleaseLocalWind(SpeedTreeLocalWind* wind);

    float GetCurrentTime() const { return m_CurrentTime; }

private:
    struct SharedWind
    {
        SpeedTreeWind* wind;
        bool used;
    };
    SharedWind* FindShared(const SpeedTreeWind* wind);
    Vector3f ComputeSphericalWind(const AABB& bounds) const;
    SpeedTreeLocalWind* NewLocalWind();
    void EraseLocalWind(SpeedTreeLocalWind* wind);

    dynamic_array<SharedWind> m_SharedWinds;
    // Sorted by address, no duplicates.
    dynamic_array<SpeedTreeLocalWind*> m_LocalWinds;
    Vector3f m_CachedGlobalWind = Vector3f(0, 0, 0);
    // Below any game time, so the first request computes.
    float m_CachedGlobalWindTime = -1.0f;
    // Taken on the same walk: without a spherical zone no tree needs a box
    // test this frame.
    bool m_CachedAnySphericalZone = false;
    float m_CurrentTime = 0.0f;
};

// The manager, created by InitializeSpeedTreeLocalWind at start-up.
SpeedTreeLocalWindManager& GetSpeedTreeLocalWindManager();
// The manager when it exists (null before start-up and after shut-down).
SpeedTreeLocalWindManager* FindSpeedTreeLocalWindManager();
void InitializeSpeedTreeLocalWind(void* = nullptr);
void CleanupSpeedTreeLocalWind(void* = nullptr);
// The tree-wind member of the player loop's callbacks.
void UpdateSpeedTreeWindHook();

// Empties the sheet (keeping its storage) and lays out the wind properties,
// all zero: the full layout or the billboard one.
void SetupWindPropertyLayout(ShaderPropertySheet& sheet, bool billboard);
// Writes a wind's values (with the renderer's phases in a full layout; no
// phase for billboards) into a sheet laid out with the same flag, or zeros
// without a wind, and updates the sheet's hash.
void ApplyWindProperties(ShaderPropertySheet& sheet, bool billboard, const SpeedTreeWind* wind,
                         const RendererWindPhases& phases);
// Gives `destination` the billboard layout with the billboard values of a
// full-layout `source`; the caller recomputes the destination's hash.
void CopyBillboardWindProperties(ShaderPropertySheet& destination, const ShaderPropertySheet& source);
