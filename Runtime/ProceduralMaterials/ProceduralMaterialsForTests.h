/*
 * The fixture swaps its own recording system in for the installed one, and every material built by
 * the helper then sends its requests through it. Each override writes a line of text to one shared
 * log, and most then run the real code, so the base queue fills as usual. A test can therefore
 * check both what was asked, from the log, and what is still waiting, from the queue.
 */
#pragma once
// Tests: a SubstanceSystem double installed for one fixture, recording what
// materials ask of it (and doing what the base does, unless told to hold
// requests), and a fixture that builds procedural materials with textures
// and a package. Main thread.

#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"
#include "Runtime/ProceduralMaterials/SubstanceArchive.h"
#include "Runtime/ProceduralMaterials/SubstanceSystem.h"

#include <string>
#include <vector>

class RecordingSubstanceSystem : public SubstanceSystem
{
public:
    // The call is logged before it is forwarded, so requests that the base makes in turn come
    // after it in the log.
    void QueueLink(ProceduralMaterial& material) override
    {
        calls.push_back("QueueLink " + std::string(material.GetName()));
        SubstanceSystem::QueueLink(material);
    }
    void QueueGeneration(ProceduralMaterial& material) override
    {
        calls.push_back("QueueGeneration " + std::string(material.GetName()));
        SubstanceSystem::QueueGeneration(material);
    }
    void QueueCacheClear(ProceduralMaterial& material) override
    {
        calls.push_back("QueueCacheClear " + std::string(material.GetName()));
        SubstanceSystem::QueueCacheClear(material);
    }
    void WaitForMaterial(ProceduralMaterial& material) override
    {
        calls.push_back("WaitForMaterial " + std::string(material.GetName()));
        SubstanceSystem::WaitForMaterial(material);
    }
    // Only logged: unlike the other overrides, this one does not pass the call on to the base.
    void RemoveTextureInputUser(void*, int materialID) override
    {
        calls.push_back("RemoveTextureInputUser " + std::to_string(materialID));
    }
    // The queued requests: "link Wood", "generate Wood".
    std::vector<std::string> Queued() const
    {
        // Each entry ends in the material's instance ID as a decimal number, so a generation
        // request for ID 42 reads "generate 42".
        std::vector<std::string> out;
        for (const Request& request : m_Queued)
            out.push_back(std::string(request.generation ? "generate " : "link ") +
                          std::to_string(request.data.materialInstanceID));
        return out;
    }
    // Null when i is past the end of the queue. The pointer refers into m_Queued, so use it before
    // anything changes the queue.
    const ProceduralMaterialData* QueuedData(size_t i) const
    {
        return i < m_Queued.size() ? &m_Queued[i].data : nullptr;
    }

    std::vector<std::string> calls;
};

class ProceduralMaterialTestBase : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        ProducedObjectsTestBase::SetUp();
        m_Previous = SetSubstanceSystem(&m_System);
    }
    void TearDown() override
    {
        // The base teardown runs while the double is still installed, so requests made during it
        // still reach m_System. The previous system must be back before the fixture dies, because
        // m_System is a member of it.
        ProducedObjectsTestBase::TearDown();
        SetSubstanceSystem(m_Previous);
    }

    static SubstanceInput Input(const char* name, int internalType, int type = 1)
    {
        SubstanceInput input;
        input.name = name;
        input.internalType = internalType;
        input.type = type;
        return input;
    }

    // A material named name with textureCount outputs and a package,
    // awake; no requests left queued.
    ProceduralMaterial* MakeMaterial(const char* name, std::vector<SubstanceInput> inputs, int textureCount = 1,
                                     int loadingBehavior = 0, bool withPackage = true, uint32_t flags = 0)
    {
        ProceduralMaterial* material = Make<ProceduralMaterial>();
        material->SetName(name);
        material->GetInputs() = std::move(inputs);
        for (int i = 0; i < textureCount; ++i)
        {
            ProceduralTexture* texture = Make<ProceduralTexture>();
            texture->SetName((std::string(name) + "_out" + std::to_string(i)).c_str());
            texture->GetOutputFields().type = i + 1;
            // The index sits in the upper 32 bits and the lower half is zero: output 1 gets 101 <<
            // 32. Every output of one material so has a distinct UID.
            texture->GetOutputFields().substanceTextureUID = uint64_t(100 + i) << 32;
            material->GetTextures().push_back(PPtr<ProceduralTexture>(texture));
        }
        if (withPackage)
        {
            SubstanceArchive* archive = Make<SubstanceArchive>();
            archive->AwakeFromLoad(kAwakeDefault);
            material->GetSubstancePackage() = PPtr<SubstanceArchive>(archive);
        }
        // Inputs, textures, package, behavior and flags are all set before the material awakes, so
        // that its awakening sees them complete.
        material->SetLoadingBehavior(loadingBehavior);
        material->SetFlags(flags);
        material->AwakeFromLoad(kAwakeDefault);
        return material;
    }

    RecordingSubstanceSystem m_System;
    SubstanceSystem* m_Previous = nullptr;
};
