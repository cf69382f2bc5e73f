/*
 * Draws the mesh renderers of the scene straight to the device, one draw for each usable material
 * slot. The world matrix is set once for a renderer, then each slot sets a material pass and hands
 * the channels it yields to the renderer's Render. The install functions share one global step
 * with whatever render loop is set there.
 */
#include "Runtime/Meshes/MeshSceneRenderStep.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"

void RenderMeshRenderersStep(Camera&, CullResults&)
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& context = g_SharedPassContext != nullptr ? *g_SharedPassContext : CreateSharedPassContext();
    // Instance-ID order keeps the draws the same from frame to frame.
    dynamic_array<Object*> renderers(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(MeshRenderer), renderers, true);
    for (Object* object : renderers)
    {
        MeshRenderer& renderer = *static_cast<MeshRenderer*>(object);
        Mesh* mesh = renderer.GetCachedMesh();
        if (mesh == nullptr || !renderer.ShouldBeInScene())
            continue;
        // Brings the world matrix up to date with the transform.
        renderer.GetWorldAABBUpdated();
        device.SetWorldMatrixAndType(renderer.GetWorldMatrix(), renderer.GetTransformType());
        const int materials = renderer.GetMaterialCount();
        for (int slot = 0; slot < materials; ++slot)
        {
            Quelt::Material* material = renderer.GetMaterial(slot);
            if (material == nullptr)
                material = Quelt::Material::GetDefault();
            if (material == nullptr || material->GetPassCount() <= 0)
                continue;
            const ChannelAssigns* channels = material->SetPassSlow(0, context);
            // Without channels there is nothing to bind the vertex streams by, so the slot is left
            // out and the next one still gets its turn.
            if (channels == nullptr)
                continue;
            // The subset index decides the sub-mesh; in a static batch it need not equal the slot
            // number.
            renderer.Render(renderer.GetSubsetIndex(slot), *channels);
        }
    }
}

void InstallMeshSceneRenderStep()
{
    if (GetCameraRenderStep() == nullptr)
        SetCameraRenderStep(&RenderMeshRenderersStep);
}

void UninstallMeshSceneRenderStep()
{
    if (GetCameraRenderStep() == &RenderMeshRenderersStep)
        SetCameraRenderStep(nullptr);
}
