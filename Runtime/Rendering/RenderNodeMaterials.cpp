#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/RenderNodeQueue.h"

void ReleaseMaterialData(SharedMaterialData*)
{
}

void AddRendererMaterials(RenderNodeQueue&, uint32_t, const BaseRenderer&, int)
{
}
