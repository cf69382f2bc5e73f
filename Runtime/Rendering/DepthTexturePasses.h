#pragma once
// The depth and depth-normals texture passes: every opaque object drawn
// with its shader's shadow-caster pass into the active depth texture, and
// every object whose shader the depth-normals shader can replace by a tag
// drawn with that shader. Each pass flattens its renderers into a private
// render node queue, sorts its draw entries and draws them; the caller has
// made the texture active and set the camera up. Main thread.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CullResults;
class Shader;
struct ShaderPassContext;
struct VisibleNode;

// One object of a draw list: its visible node, the material slot and the
// sort depth the list gives it.
struct DepthPassObject
{
    const VisibleNode* node = nullptr;
    int materialIndex = 0;
    float depth = 0.0f;
};

// The visible nodes of the results, depths from the current camera's view.
void DrawDepthTexture(const CullResults& results, Shader* replacement, int replacementTag, bool noDynamicBatching,
                      ShaderPassContext& context);
void DrawDepthTextureFromObjects(const DepthPassObject* objects, size_t count, Shader* replacement, int replacementTag,
                                 bool noDynamicBatching, ShaderPassContext& context);
// An empty tag name replaces every object by the shader's first sub-shader.
void DrawDepthNormalsTexture(const CullResults& results, Shader& shader, const QueltStr& tagName,
                             ShaderPassContext& context);
void DrawDepthNormalsTextureFromObjects(const DepthPassObject* objects, size_t count, Shader& shader,
                                        const QueltStr& tagName, ShaderPassContext& context);

// The same over a render loop's draw records (anything with visibleNode,
// sourceMaterialIndex and distance).
template <class Record> std::vector<DepthPassObject> DepthPassObjectsOf(const Record* records, size_t count)
{
    std::vector<DepthPassObject> objects(count);
    for (size_t i = 0; i < count; ++i)
        objects[i] = DepthPassObject{records[i].visibleNode, int(records[i].sourceMaterialIndex), records[i].distance};
    return objects;
}

// Sort key: bits 27-31 the sub-shader, 19-26 the low 8 bits of the static
// batch index, 9-18 the sign, exponent and top mantissa bit of the depth,
// 4-8 bits 1-5 of the material's instance ID.
uint32_t MakeDepthPassSortKey(int subShader, int staticBatchIndex, float depth, int32_t materialInstanceID);
