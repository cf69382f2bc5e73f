#pragma once
// SubstanceSystem: the one process-wide object through which procedural
// materials ask for linking and generation. Materials queue requests here
// and never call the kit themselves; each request carries a copy of the
// material's data and ends by being integrated back on the main thread in
// Update. This base ends every request at the next Update with the outputs
// unchanged (there is no kit to generate them); a processing system derives
// from it. Created by ProceduralMaterial's post-initialisation, destroyed at
// its clean-up. Main thread only.

#include "Runtime/ProceduralMaterials/ProceduralMaterialData.h"
#include "Runtime/Serialization/PreloadManagerServices.h"

#include <vector>

class ProceduralMaterial;

class SubstanceSystem : public IProceduralMaterialSystem
{
public:
    SubstanceSystem();
    ~SubstanceSystem() override;

    // The per-frame step: ends queued requests, runs the animated materials
    // (unless skipAnimation, while waiting, or when the world is not playing).
    virtual void Update(bool skipAnimation) override;
    virtual void QueueLink(ProceduralMaterial& material);
    virtual void QueueGeneration(ProceduralMaterial& material);
    virtual void QueueCacheClear(ProceduralMaterial& material);
    virtual void StopRebuilds();
    virtual bool IsBusy() const;
    // Update and sleep 1 ms in turn until nothing is pending.
    virtual void WaitForAll() override;
    // Update and sleep 1 ms in turn until the material has no pending
    // generation.
    virtual void WaitForMaterial(ProceduralMaterial& material);
    virtual void RemoveTextureInputUser(void* handle, int materialID);
    virtual void ReleaseHandleDeferred(void* handle);
    virtual void ForgetLinkedSubstance(LinkedSubstance& linked);

    // Does nothing for a broken material (flag 0x800).
    void SetInputValue(ProceduralMaterial& material, SubstanceInput& input, const SubstanceValue& value);
    // Keeps an animated material (flag 0x4) for the per-frame update.
    void AddAnimatedMaterial(ProceduralMaterial& material);
    const std::vector<int>& GetAnimatedMaterials() const { return m_AnimatedMaterials; }
    virtual void SetProcessorUsage(int usage) { m_ProcessorUsage = usage; }
    int GetProcessorUsage() const { return m_ProcessorUsage; }

    // IProceduralMaterialSystem, for the loading code.
    bool HasPendingWork() override { return IsBusy(); }
    void IncrementLoadsInProgress() override { ++m_LoadsInProgress; }

    // Takes the request back into its material (when it still exists);
    // the material or null.
    static ProceduralMaterial* IntegrateRequest(const ProceduralMaterialData& request);

protected:
    struct Request
    {
        ProceduralMaterialData data;
        bool generation = false;
    };
    // The requests queued since the last Update, in order.
    std::vector<Request> m_Queued;
    std::vector<int> m_AnimatedMaterials;
    int m_ProcessorUsage = 1;
    bool m_Waiting = false;
    int m_LoadsInProgress = 0;

    bool HasQueued(int materialID, bool generation) const;
    void UpdateAnimatedMaterials();
};

// The instance, or null outside the class's lifetime.
SubstanceSystem* GetSubstanceSystem();
// Installs a system (tests install their own); returns the previous one.
// Also installs it as the loading code's procedural material system.
SubstanceSystem* SetSubstanceSystem(SubstanceSystem* system);

// The live procedural material of that instance ID, or null.
ProceduralMaterial* FindLiveProceduralMaterial(int instanceID);
