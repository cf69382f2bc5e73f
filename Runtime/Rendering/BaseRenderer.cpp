#include "Runtime/Rendering/BaseRenderer.h"

#include "Runtime/Rendering/RenderNodeQueue.h"

uint32_t BaseRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenArgs& args)
{
    return FlattenToRenderQueue(queue, *this, args);
}

uint32_t BaseRenderer::FlattenToRenderQueue(RenderNodeQueue& queue, BaseRenderer& renderer,
                                            const RenderNodeFlattenArgs& args)
{
    const uint32_t index = queue.AddNode();
    RenderNode& node = queue.GetNode(index);
    node.worldMatrix = renderer.GetWorldMatrix();
    node.transformType = renderer.GetTransformType();
    node.layer = renderer.GetLayer();
    node.rendererType = renderer.GetRendererType();
    node.staticBatchIndex = renderer.GetStaticBatchIndex();
    node.renderer = &renderer;
    node.customProperties = renderer.GetCustomProperties();
    AddRendererMaterials(queue, index, renderer, args.overrideTag);
    return index;
}
