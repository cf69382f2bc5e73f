#pragma once
// The processing system over the kit (Compat/Substance): the link pass
// (PackSubstances: one linker per frame's batch, renamed clashes, one
// shuffled output per texture, constant size and seed, one shared
// LinkedSubstance and kit handle) and the generation pass (the inputs to
// push, the outputs to compute, the computation, the outputs as the kit
// delivers them). Image inputs are fed transparent black; the output cache
// and the memory budgets are not applied. Hooks run on the processing
// thread; the kit context is the system's.

#include "Compat/Substance/SubstanceKit.h"
#include "Runtime/ProceduralMaterials/SubstanceProcessing.h"

#include <map>
#include <set>

class SubstanceKitSystem : public SubstanceProcessingSystem
{
public:
    SubstanceKitSystem();
    ~SubstanceKitSystem() override;

    SubstanceKit::Context* GetContext() const { return m_Context; }
    // A handle is released at once: whoever drops the last reference holds
    // no computation on it (request copies hold references while they run).
    void ReleaseHandleDeferred(void* handle) override;

protected:
    void LinkRequests(std::vector<ProceduralMaterialData*>& requests) override;
    bool GenerateRequest(ProceduralMaterialData& request, std::map<int, OutputTextureBuffer>& outputs) override;

private:
    static void OnOutput(SubstanceKit::Handle* handle, uint32_t outputIndex, void* user);
    static void OnInputImage(SubstanceKit::Handle* handle, uint32_t inputIndex, SubstanceKit::InputImage* request,
                             void* user);
    static void OnCollision(int kind, uint32_t oldUID, uint32_t newUID, void* user);
    void ApplyInputs(ProceduralMaterialData& request, bool& any, bool hint, std::set<uint32_t>& altered);
    void ApplyOutputs(ProceduralMaterialData& request, bool& any, bool hint, std::set<uint32_t>& altered);
    int ShuffleOutputs(SubstanceKit::LinkerHandle* linker, ProceduralMaterialData& request);

    SubstanceKit::Context* m_Context = nullptr;
    // The thread's: the outputs in computation by linked UID, what arrived.
    std::map<uint32_t, ProceduralOutputDesc> m_OutputDescs;
    std::map<int, OutputTextureBuffer>* m_CurrentOutputs = nullptr;
    ProceduralMaterialData* m_CurrentLinkRequest = nullptr;
};
