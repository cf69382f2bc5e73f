#pragma once
// The GI debug view's state: which renderer (or terrain) of the scene's GI
// mapping is shown, the GI texture type, and the automatic cycle through
// the mapping's renderers that scripts start, pause and stop. One per
// process, made at start-up. Main thread (camera rendering and scripts).

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Lighting/IEnlighten.h"

class EnlightenSceneMapping;

class GIDebugVisualisation : public IGIDebugVisualisation
{
public:
    struct Instance
    {
        int rendererID = 0;
        Hash128 systemHash;
    };

    void SetCycleMode(bool on) override;
    bool GetCycleMode() const override { return m_CycleMode; }
    void SetPaused(bool paused) override { m_Paused = paused; }
    bool GetPaused() const override { return m_Paused; }
    int GetTexType() const override { return m_TexType; }
    void SetTexType(int type) override { m_TexType = type; }
    void CycleSkipInstances(int count) override;
    void CycleSkipSystems(int count) override;
    void ClearGIDebugTexture() override;

    // The mapping's renderers in order, a terrain once (at its first
    // system's first renderer), each with its system's input hash.
    static void BuildInstanceList(const EnlightenSceneMapping& mapping, dynamic_array<Instance>& out);
    // The automatic step of a rendered frame: when cycling, not paused and
    // past the next cycle time.
    void AdvanceCycle(double now);

    int GetSelectedRenderer() const { return m_Renderer; }
    const Hash128& GetSystemHash() const { return m_SystemHash; }
    int GetIndex() const { return m_Index; }
    void SetCycleIntervalForTests(float seconds) { m_CycleInterval = seconds; }

private:
    void Select(const dynamic_array<Instance>& list, int index);
    bool CurrentInstances(dynamic_array<Instance>& out) const;

    int m_Renderer = 0;
    int m_TexType = 3;
    Hash128 m_SystemHash;
    Hash128 m_TextureHash;
    int m_TextureID = 0;
    int m_FilterMode = 0;
    bool m_CycleMode = false;
    bool m_Paused = false;
    int m_Index = 0;
    float m_CycleInterval = 2.0f;
    double m_NextCycleTime = 0.0;
};

bool HasGIDebugVisualisation();
GIDebugVisualisation* GetGIDebugVisualisation();
