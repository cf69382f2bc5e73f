/*
 * Gives a render node one material entry per renderer slot, each with acquired shared data, and
 * releases such data.
 */
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/RenderNodeQueue.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SharedMaterialData.h"

void ReleaseMaterialData(SharedMaterialData* data)
{
    // Null is allowed, as AddRendererMaterials stores it for a slot without a material.
    if (data != nullptr)
        data->Release();
}

void AddRendererMaterials(RenderNodeQueue& queue, uint32_t nodeIndex, const BaseRenderer& renderer, int overrideTag)
{
    const int count = renderer.GetMaterialCount();
    for (int i = 0; i < count; ++i)
    {
        Quelt::Material* material = renderer.GetMaterial(i);
        if (material == nullptr)
            material = Quelt::Material::GetDefault();
        if (material == nullptr)
        {
            // An empty entry keeps later ones aligned with their slots.
            queue.AddMaterial(nodeIndex, nullptr, -1);
            continue;
        }
        queue.AddMaterial(nodeIndex, material->AcquireSharedMaterialData(),
                          overrideTag != -1 ? material->GetOverrideTag(overrideTag) : -1);
    }
}
