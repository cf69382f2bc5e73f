/*
 * Turns a device's recorded draws into readable entries and compares them with the kept list.
 * DescribeDraws pairs draw i with state i, finds the mesh by index buffer, the shader pass by GPU
 * program and the textures by ID, then emits one entry per index range. ExpectDemoFirstFrameList
 * checks those entries in order. Names come from objects alive at the time of the call, so
 * describe the draws before the scene is torn down.
 */
#pragma once
// The draws a device saw, named by the live objects they came from (mesh,
// material, shader pass, textures), and the check of such a list against
// the demo's kept first-frame list. The same list serves every device that
// keeps RecordedGfxDraw and DrawState records. Main thread; the demo runs.

#include "Runtime/GfxDevice/MeshBuffers.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Runtime/Shaders/ShaderLang/ShaderProgram.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/GfxDevice/DrawStateRecordingDevice.h"
#include "Tools/GameBuilder/DemoFirstFrameDraws.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// One range of a draw. Empty names: nothing live matched.
struct DemoDrawnRange
{
    std::string mesh, material, shader;
    // -1 stands for no match; DescribeDraws also reads a negative pass as "still searching".
    int pass = -1;
    int lightMode = -1;
    int topology = -1;
    uint32_t indexCount = 0;
    Vector3f worldPosition;
    std::vector<std::string> textures;
};

namespace demo_draw_list
{
// Gathers the live objects of class T into a vector that outlasts the temporary array. The
// pointers are borrowed, and the cast relies on the search having filtered by T's class ID.
template <class T> std::vector<T*> Live()
{
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(T::GetClassIDStatic(), found, true);
    std::vector<T*> out;
    for (Object* object : found)
        out.push_back(static_cast<T*>(object));
    return out;
}

// Compares by pointer, over the variants of each stage, because a draw state holds the program of
// one variant and not the pass it came from. A stage without a program is skipped.
inline bool PassHasProgram(const ShaderLang::Pass& pass, const GpuProgram* gpu)
{
    for (int stage = 0; stage < kGfxStageCount; ++stage)
        if (const ShaderLang::Program* program = pass.GetProgram(stage))
            for (int v = 0; v < program->GetVariantCount(); ++v)
                if (program->GetVariant(v)->GetGpuProgram() == gpu)
                    return true;
    return false;
}
} // namespace demo_draw_list

// Pass the draw count taken before a frame as from to describe that frame alone: with one draw a
// frame, the third frame starts at from = 2. The loop ends at the shorter of the two lists, so a
// caller that needs them equal must check that itself.
inline std::vector<DemoDrawnRange> DescribeDraws(const std::vector<RecordedGfxDraw>& draws,
                                                 const std::vector<DrawState>& states, size_t from = 0)
{
    using namespace demo_draw_list;
    std::vector<DemoDrawnRange> out;
    const std::vector<MeshRenderer*> renderers = Live<MeshRenderer>();
    const std::vector<Shader*> shaders = Live<Shader>();
    const std::vector<Texture*> textures = Live<Texture>();
    for (size_t i = from; i < draws.size() && i < states.size(); ++i)
    {
        DemoDrawnRange drawn;
        for (MeshRenderer* renderer : renderers)
        {
            MeshBuffers buffers;
            Mesh* mesh = renderer->GetCachedMesh();
            // The buffers are asked for with the draw's own channels, and the index buffer then
            // decides whether this mesh was drawn. The loop runs on after a match, so among
            // renderers sharing an index buffer the last one gives the names.
            if (mesh == nullptr || !GetMeshBuffers(*mesh, buffers, draws[i].channels.GetSourceMap()) ||
                buffers.indexBuffer != draws[i].indexBuffer)
                continue;
            drawn.mesh = mesh->GetName();
            if (Quelt::Material* material = renderer->GetMaterialCount() > 0 ? renderer->GetMaterial(0) : nullptr)
                drawn.material = material->GetName();
        }
        // The vertex program identifies the pass; the fragment program stands in when no vertex
        // program is set. With neither, shader stays empty and pass stays -1.
        const GpuProgram* program = states[i].programs[kGfxStageVertex] != nullptr
                                        ? states[i].programs[kGfxStageVertex]
                                        : states[i].programs[kGfxStageFragment];
        for (Shader* shader : shaders)
        {
            const ShaderLang::RuntimeShader* runtime = shader->GetRuntimeShader();
            // Checked before GetActiveSubShader, so a shader without sub-shaders is passed over.
            if (program == nullptr || runtime == nullptr || runtime->GetSubShaderCount() == 0)
                continue;
            const ShaderLang::SubShader& sub = runtime->GetActiveSubShader();
            // The pass < 0 test ends the search at the first hit, in this shader and in those
            // after it, so a program shared by passes 0 and 2 is reported as pass 0.
            for (int p = 0; p < sub.GetPassCount() && drawn.pass < 0; ++p)
                if (PassHasProgram(*sub.GetPass(p), program))
                {
                    drawn.shader = shader->GetName();
                    drawn.pass = p;
                    drawn.lightMode = int(sub.GetPass(p)->GetPassType());
                }
        }
        for (TextureID id : states[i].textures)
        {
            // A texture ID with no live texture behind it stays visible in a failure message, for
            // example as "#17".
            std::string name = "#" + std::to_string(int64_t(id));
            for (Texture* texture : textures)
                if (texture->GetTextureID() == id)
                    name = texture->GetName();
            drawn.textures.push_back(name);
        }
        drawn.worldPosition = states[i].world.GetPosition();
        // A draw with two ranges gives two entries that differ only in topology and index count; a
        // draw without ranges gives none.
        for (const DrawBuffersRange& range : draws[i].ranges)
        {
            drawn.topology = int(range.topology);
            drawn.indexCount = range.indexCount;
            out.push_back(drawn);
        }
    }
    return out;
}

// Every range in order against the kept list.
inline void ExpectDemoFirstFrameList(const std::vector<DemoDrawnRange>& drawn)
{
    const size_t golden = sizeof(kDemoFirstFrameDraws) / sizeof(kDemoFirstFrameDraws[0]);
    // Fatal, since the loop below indexes drawn up to the kept count. It returns from this
    // function only, and the calling test goes on.
    ASSERT_EQ(drawn.size(), golden);
    for (size_t i = 0; i < golden; ++i)
    {
        SCOPED_TRACE(i);
        const DemoGoldenDraw& expected = kDemoFirstFrameDraws[i];
        EXPECT_EQ(drawn[i].mesh, expected.mesh);
        EXPECT_EQ(drawn[i].material, expected.material);
        EXPECT_EQ(drawn[i].shader, expected.shader);
        EXPECT_EQ(drawn[i].pass, expected.pass);
        EXPECT_EQ(drawn[i].lightMode, int(expected.lightMode));
        EXPECT_EQ(drawn[i].topology, int(expected.topology));
        EXPECT_EQ(drawn[i].indexCount, expected.indexCount);
        EXPECT_EQ(drawn[i].worldPosition, expected.worldPosition);
        // The material's texture, then what the base pass's reflection
        // probes bind: the demo has none, so their black default.
        ASSERT_FALSE(drawn[i].textures.empty());
        EXPECT_EQ(drawn[i].textures[0], expected.texture);
        for (size_t t = 1; t < drawn[i].textures.size(); ++t)
            EXPECT_EQ(drawn[i].textures[t], "QueltBlackCube") << "texture " << t;
    }
}
