#pragma once
// The processing system over the kit (Compat/Substance): the link pass
// (PackSubstances: one linker per frame's batch, renamed clashes, one
// shuffled output per texture, constant size and seed, one shared
// LinkedSubstance and kit handle) and the generation pass (the inputs to
// push, the outputs to compute, the computation, the outputs as the kit
// delivers them, image inputs filled from their textures on the main
// thread). Hooks run on the processing thread; the kit context is the
// system's.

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
    // Thread: feeds the kit the pixels of the request's image input at the
    // kit's index, as the kit asks for them.
    void ApplyTextureInput(ProceduralMaterialData& request, uint32_t inputIndex, SubstanceKit::InputImage& kitRequest);

    void SetProcessorUsage(int usage) override;
    // Thread: the per-core record and the budget of the link's working level
    // (useWorkingLevel) or its cache size setting, one level up first when
    // raise; committed unless raise.
    void SetBudget(LinkedSubstance& linked, bool useWorkingLevel, bool raise);
    // Thread: the previous active link back to its setting, this one's
    // working level applied.
    void ActivateLinkedSubstance(LinkedSubstance& linked);

protected:
    void ReleaseKitHandle(void* handle) override;
    void ResetBudget(ProceduralMaterialData& request) override;
    void LinkRequests(std::vector<ProceduralMaterialData*>& requests) override;
    bool GenerateRequest(ProceduralMaterialData& request, std::map<int, OutputTextureBuffer>& outputs) override;

private:
    static void OnOutput(SubstanceKit::Handle* handle, uint32_t outputIndex, void* user);
    static void OnInputImage(SubstanceKit::Handle* handle, uint32_t inputIndex, SubstanceKit::InputImage* request,
                             void* user);
    static void OnCollision(int kind, uint32_t oldUID, uint32_t newUID, void* user);
    void ApplyInputs(ProceduralMaterialData& request, bool& any, bool hint, std::set<uint32_t>& altered);
    void ApplyOutputs(ProceduralMaterialData& request, bool& any, bool hint, std::set<uint32_t>& altered,
                      const std::set<uint32_t>& cached);
    static void OnBudgetExceeded(SubstanceKit::Handle* handle, void* user);
    int ShuffleOutputs(SubstanceKit::LinkerHandle* linker, ProceduralMaterialData& request);
    // Links the request's package alone and takes each input's identifier
    // from its index; false when the package does not link.
    bool LearnInputIdentifiers(ProceduralMaterialData& request);

    SubstanceKit::Context* m_Context = nullptr;
    // The thread's: the outputs in computation by linked UID, what arrived.
    std::map<uint32_t, ProceduralOutputDesc> m_OutputDescs;
    std::map<int, OutputTextureBuffer>* m_CurrentOutputs = nullptr;
    ProceduralMaterialData* m_CurrentLinkRequest = nullptr;
    ProceduralMaterialData* m_CurrentRequest = nullptr;
    // The processor usage as the thread reads it.
    std::atomic<int> m_KitProcessorUsage{1};
};
