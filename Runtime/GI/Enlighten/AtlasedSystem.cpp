/*
 * Ties one solver system to the shared textures of its lightmap atlas. Creating an output asks the
 * runtime manager for a pixel address inside the atlas and takes one use of the texture set, which
 * the destructor gives back. After a solve, the commit raises a dirty flag that the manager's
 * upload later clears.
 */
#include "Runtime/GI/Enlighten/AtlasedSystem.h"

#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/Objects/ActiveColorSpace.h"

namespace
{
// The RGBM range our solver's atlas texels are encoded with.
const int kAtlasRgbmRange = 5;
} // namespace

AtlasedSystem::AtlasedSystem(const Enlighten::RadSystemCore* core, const Enlighten::InputWorkspace* input,
                             const void* visibility, int flags)
    : Enlighten::CpuSystem(core, input, visibility, flags)
{
}

AtlasedSystem::~AtlasedSystem()
{
    for (int i = 0; i < Enlighten::kMaxOutputs; ++i)
    {
        if (m_Outputs[i] == nullptr)
            continue;
        // Each held output took its own use of the set, so a system with two outputs gives back
        // two.
        if (m_AtlasTextureSet != nullptr)
            m_AtlasTextureSet->useCount.fetch_sub(1);
        m_OutputUpdated[i] = false;
        m_Outputs[i]->Release();
        m_Outputs[i] = nullptr;
    }
}

Enlighten::IGpuTexture* AtlasedSystem::CreateOutputTexture(int outputType, int textureCode)
{
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    int width = 0, height = 0;
    if (manager == nullptr || !Enlighten::GetTextureSize(m_Core, Enlighten::kOutputTexture, &width, &height))
        return nullptr;
    const Hash128 guid = GuidToHash128(m_Guid);
    const int rowBytes = manager->GetAtlasRowBytes(guid);
    AtlasTextureSet* set = nullptr;
    uint8_t* target = manager->GetAtlasTextureTarget(guid, set, outputType);
    if (set != nullptr)
        m_AtlasTextureSet = set;
    // Without pixel memory there is nothing to write into: no output, and
    // the set is not held for it.
    QueltGPUTextureUpdater* updater =
        target != nullptr ? CreateGIGpuTextureUpdater(textureCode, rowBytes, target, width, height,
                                                      GetActiveColorSpace(), kAtlasRgbmRange, outputType)
                          : nullptr;
    QueltGPUTexture* texture = CreateGIGpuTexture(updater);
    if (texture == nullptr)
    {
        if (updater != nullptr)
            updater->Release();
        // GetAtlasTextureTarget may hand out a set, with a use already counted, and still return
        // no pixels.
        if (set != nullptr)
            set->useCount.fetch_sub(1);
        return nullptr;
    }
    return texture;
}

void AtlasedSystem::CommitUpdatedOutputs()
{
    for (int i = 0; i < Enlighten::kMaxOutputs; ++i)
    {
        if (!m_OutputUpdated[i])
            continue;
        // The texels are finished before the dirty flag goes up, because the main thread may
        // upload as soon as it sees the flag.
        if (m_Outputs[i] != nullptr && m_Outputs[i]->GetUpdater() != nullptr)
            m_Outputs[i]->GetUpdater()->TexelsWritten();
        m_OutputUpdated[i] = false;
        if (m_AtlasTextureSet != nullptr)
            m_AtlasTextureSet->dirty[AtlasSlotOfOutputType(i)].store(1);
    }
}
