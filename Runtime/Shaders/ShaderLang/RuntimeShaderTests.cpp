/*
 * Builds shaders, subshaders and passes by hand, without parsing text, and checks what the runtime
 * shader decides from them. Most tests add subshaders to a RuntimeShader, call PostLoad and then
 * read the active subshader, the subshader of a render path, or the queue and flags taken from
 * tags. Others call RemoveUnsupportedSubShaders, copy a subshader or resolve dependencies. Adding
 * hands over ownership, so raw pointers kept by a test stay readable just as long as the shader
 * keeps the object. The main device and the LOD limit are global state that the fixture sets up or
 * restores.
 */
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Shaders/GfxDeviceForShaderTests.h"
#include "Runtime/Shaders/ShaderLang/ShaderProgram.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

using namespace ShaderLang;

namespace
{
class RuntimeShaderTest : public ::testing::Test
{
protected:
    // The limit outlives a test: the last LOD case leaves it at 100, which would carry over into
    // the tests that follow.
    ~RuntimeShaderTest() override { SetGlobalMaximumShaderLOD(INT_MAX); }

    // A normal pass with the light mode (none for an empty text); with
    // programs it has a vertex and a fragment program of one variant each.
    static Pass* MakePass(const char* lightMode, bool withPrograms = false)
    {
        Pass* pass = QUELT_NEW(Pass, kMemShader)(kPassKindNormal);
        if (*lightMode != 0)
            pass->GetTags()[kTagLightMode] = GetShaderTagID(lightMode);
        if (withPrograms)
        {
            for (int slot : {kProgramSlotVertex, kProgramSlotFragment})
            {
                // SetProgram takes its own reference, so the creator's reference is dropped with
                // Release below. AddPass differs: it takes over the caller's reference, which is
                // why MakeSubShader releases nothing.
                Program* program = QUELT_NEW(Program, kMemShader)(slot, 1);
                program->AddVariant(QUELT_NEW(SubProgram, kMemShader)(kShaderGpuProgramDX11VertexSM40, "ok", 2,
                                                                      ShaderKeywordSet(), nullptr, "Test"));
                pass->SetProgram(slot, program);
                program->Release();
            }
        }
        // Has to follow the tag assignment, because the pass type is worked out from the LightMode
        // tag. An unknown mode is logged during this call.
        pass->ResolvePassType();
        return pass;
    }
    // These passes have no programs and so count as unsupported. Tests that remove unsupported
    // passes build theirs with MakePass(mode, true) instead.
    static SubShader* MakeSubShader(std::initializer_list<const char*> lightModes, int lod = 0)
    {
        SubShader* subShader = QUELT_NEW(SubShader, kMemShader)();
        for (const char* mode : lightModes)
            subShader->AddPass(MakePass(mode));
        subShader->SetLOD(lod);
        return subShader;
    }

    // Declared before m_Main, which refers to it, so the device is destroyed after the scope that
    // made it the main one.
    ShaderTestGfxDevice m_Device{kGfxRendererD3D11};
    ScopedMainGfxDevice m_Main{m_Device};
};

TEST_F(RuntimeShaderTest, LevelOfDetailChoosesTheFirstSubShaderWithinTheLimit)
{
    struct Case
    {
        int globalLimit;
        int shaderLimit;
        int active;
        int forwardPath;
    };
    // The subshaders have LOD 300 and 200. A global limit of 250 rejects 300 and picks index 1; a
    // limit of 150 rejects both. A shader limit of -1 leaves the global one in force, while any
    // other value here replaces it: with 100 and 300, the shader's 300 wins and index 0 fits.
    const Case cases[] = {
        {INT_MAX, -1, 0, 0}, {250, -1, 1, 1}, {150, -1, 0, -1}, {INT_MAX, 250, 1, 1}, {100, 300, 0, 0},
    };
    for (const Case& c : cases)
    {
        RuntimeShader shader;
        shader.AddSubShader(MakeSubShader({"ForwardBase"}, 300));
        shader.AddSubShader(MakeSubShader({"ForwardBase"}, 200));
        SetGlobalMaximumShaderLOD(c.globalLimit);
        shader.SetMaximumLOD(c.shaderLimit);
        shader.PostLoad();
        EXPECT_EQ(shader.GetActiveSubShaderIndex(), c.active) << c.globalLimit << " " << c.shaderLimit;
        EXPECT_EQ(shader.GetRenderPathSubShader(2), c.forwardPath) << c.globalLimit << " " << c.shaderLimit;
        // When nothing fits, the active index still falls back to 0, but no render path gets a
        // subshader.
        if (c.forwardPath == -1)
        {
            for (int path = 0; path < kRenderPathCount; ++path)
                EXPECT_EQ(shader.GetRenderPathSubShader(path), -1);
        }
    }
}

TEST_F(RuntimeShaderTest, ALaterPathNeverTakesASubShaderAfterOneAnEarlierPathChose)
{
    RuntimeShader shader;
    // A: vertex and forward groups; B: deferred.
    shader.AddSubShader(MakeSubShader({"Vertex", "ForwardBase"}));
    shader.AddSubShader(MakeSubShader({"Deferred"}));
    shader.PostLoad();
    EXPECT_EQ(shader.GetRenderPathSubShader(0), 0);
    EXPECT_EQ(shader.GetRenderPathSubShader(2), 0);
    // Paths 0 and 2 have already settled on index 0. B, at index 1, comes after it and is refused
    // to path 4, although it is the one subshader with a deferred pass.
    EXPECT_EQ(shader.GetRenderPathSubShader(4), -1);
    EXPECT_EQ(shader.GetRenderPathSubShader(1), -1);
    EXPECT_TRUE(shader.UsesVertexForwardOrPrepass());

    // Alone, B serves the deferred path.
    RuntimeShader deferredOnly;
    deferredOnly.AddSubShader(MakeSubShader({"Deferred"}));
    deferredOnly.PostLoad();
    EXPECT_EQ(deferredOnly.GetRenderPathSubShader(4), 0);
    EXPECT_FALSE(deferredOnly.UsesVertexForwardOrPrepass());
}

TEST_F(RuntimeShaderTest, PassesForEveryPathServeTheVertexAndForwardPaths)
{
    RuntimeShader shader;
    shader.AddSubShader(MakeSubShader({"", "Always"}));
    shader.PostLoad();
    // Bit n stands for path n, so 5 is 1 + 4: the vertex path 0 and the forward path 2.
    EXPECT_EQ(shader.GetSubShader(0).GetGroupBits(), 5);
    EXPECT_EQ(shader.GetRenderPathSubShader(0), 0);
    EXPECT_EQ(shader.GetRenderPathSubShader(2), 0);
    EXPECT_EQ(shader.GetRenderPathSubShader(3), -1);
    // The bits the rule adds do not count as using the groups.
    EXPECT_FALSE(shader.UsesVertexForwardOrPrepass());
}

TEST_F(RuntimeShaderTest, LightModesResolveIgnoringCaseAndAnUnknownOneIsAnError)
{
    struct Case
    {
        const char* lightMode;
        PassType type;
        bool error;
    };
    // Matching ignores case but needs the whole name: "ForwardBase2" does not pass as
    // "ForwardBase" and ends up as kPassAlways with an error.
    const Case cases[] = {
        {"forwardbase", kPassForwardBase, false},
        {"SHADOWCASTER", kPassShadowCaster, false},
        {"Meta", kPassMeta, false},
        {"", kPassAlways, false},
        {"ForwardBase2", kPassAlways, true},
    };
    for (const Case& c : cases)
    {
        // The capture must exist before MakePass, which is where the message is logged.
        LogCapture log;
        Pass* pass = MakePass(c.lightMode);
        EXPECT_EQ(pass->GetPassType(), c.type) << c.lightMode;
        EXPECT_EQ(log.Contains(std::string("Invalid lightMode: ") + c.lightMode), c.error) << c.lightMode;
        // This pass was never added to a subshader, so the test still holds its reference.
        pass->Release();
    }
}

TEST_F(RuntimeShaderTest, QueueTagsAndFlagsComeFromTheActiveSubShader)
{
    struct Case
    {
        const char* queue;
        int shaderQueue;
        bool error;
    };
    // The offset is added to the named queue: 3000 + 1, 3000 - 1 and 2000 - 20. A sign without a
    // number is an error; the subshader's own queue then stays -1 and the shader reports 2000.
    const Case cases[] = {
        {"Transparent+1", 3001, false},
        {"transparent-1", 2999, false},
        {"Geometry-20", 1980, false},
        {"Transparent+", 2000, true},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        RuntimeShader shader;
        SubShader* subShader = MakeSubShader({"ForwardBase"});
        subShader->GetTags()[kTagQueue] = GetShaderTagID(c.queue);
        shader.AddSubShader(subShader);
        shader.PostLoad();
        EXPECT_EQ(shader.GetQueue(), c.shaderQueue) << c.queue;
        EXPECT_EQ(shader.GetSubShaderQueue(0), c.shaderQueue) << c.queue;
        EXPECT_EQ(subShader->GetOwnQueue(), c.error ? -1 : c.shaderQueue) << c.queue;
        EXPECT_EQ(log.Contains(std::string("Undefined Queue: '") + c.queue + "'"), c.error) << c.queue;
    }

    RuntimeShader shader;
    SubShader* subShader = MakeSubShader({"ShadowCaster", "ShadowCaster"});
    subShader->GetTags()[GetShaderTagID("DisableBatching")] = GetShaderTagID("LODFADING");
    // Tag ids ignore case, so "TRUE" yields the same id as kTagTrue, which GetTag returns below.
    subShader->GetTags()[kTagIgnoreProjector] = GetShaderTagID("TRUE");
    subShader->GetTags()[kTagForceNoShadowCasting] = kTagTrue;
    shader.AddSubShader(subShader);
    shader.PostLoad();
    EXPECT_EQ(shader.GetBatchingMode(), 2);
    EXPECT_TRUE(shader.IgnoresProjector());
    EXPECT_FALSE(subShader->CastsShadows());
    // With two shadow casters, the first one's index is kept.
    EXPECT_EQ(subShader->GetShadowCasterPassIndex(), 0);
    EXPECT_EQ(shader.GetTag(kTagIgnoreProjector, true), kTagTrue);
    EXPECT_EQ(shader.GetTag(kTagQueue, false), -1);
}

TEST_F(RuntimeShaderTest, AnUnsupportedPassTakesTheOthersOfItsPathWithIt)
{
    RuntimeShader shader;
    SubShader* subShader = QUELT_NEW(SubShader, kMemShader)();
    subShader->AddPass(MakePass("ForwardBase", true));
    subShader->AddPass(MakePass("ForwardAdd")); // no programs: unsupported
    subShader->AddPass(MakePass("ShadowCaster", true));
    shader.AddSubShader(subShader);
    shader.RemoveUnsupportedSubShaders();
    // The ForwardAdd pass can not run and takes ForwardBase with it, while ShadowCaster belongs to
    // neither path and stays. Checking the count first ensures that subShader is still owned
    // before it is read.
    ASSERT_EQ(shader.GetSubShaderCount(), 1);
    ASSERT_EQ(subShader->GetPassCount(), 1);
    EXPECT_EQ(subShader->GetPass(0)->GetPassType(), kPassShadowCaster);

    // A vertex-lit or untagged pass that can not run takes the subshader.
    for (const char* mode : {"", "Vertex", "VertexLMRGBM"})
    {
        RuntimeShader other;
        SubShader* first = QUELT_NEW(SubShader, kMemShader)();
        first->AddPass(MakePass("ForwardBase", true));
        other.AddSubShader(first);
        // This subshader has a runnable ForwardBase pass too, so its removal comes from the added
        // pass alone. The first subshader shows that the others are left in place.
        SubShader* second = QUELT_NEW(SubShader, kMemShader)();
        second->AddPass(MakePass("ForwardBase", true));
        second->AddPass(MakePass(mode));
        other.AddSubShader(second);
        other.RemoveUnsupportedSubShaders();
        ASSERT_EQ(other.GetSubShaderCount(), 1) << mode;
        EXPECT_EQ(&other.GetSubShader(0), first);
    }
}

TEST_F(RuntimeShaderTest, CopiedSubShadersSharePassesAndRecomputeTheRest)
{
    SubShader* original = MakeSubShader({"ForwardAdd"});
    original->GetTags()[kTagShadowSupport] = kTagTrue;
    original->PostLoad();
    Pass* pass = original->GetPass(0);
    {
        // The copy adds a reference to each pass but starts with no computed values: group bits 0
        // and own queue -1 until its own PostLoad. Leaving the scope drops the reference again.
        SubShader copy(*original);
        EXPECT_EQ(pass->GetRefCount(), 2);
        EXPECT_EQ(copy.GetPass(0), pass);
        EXPECT_EQ(copy.GetGroupBits(), 0);
        EXPECT_EQ(copy.GetOwnQueue(), -1);
        copy.PostLoad();
        EXPECT_EQ(copy.GetGroupBits(), 4);
        EXPECT_TRUE(copy.HasForwardAddPass());
    }
    EXPECT_EQ(pass->GetRefCount(), 1);
    std::vector<Pass*> found;
    // An empty name finds the unnamed pass. Collected passes come with an added reference, hence
    // the Release below.
    original->CollectPassesByName("", found);
    ASSERT_EQ(found.size(), 1u);
    found[0]->Release();
    QUELT_DELETE(original, kMemShader);
}
} // namespace

// Materials hash and record passes by whether any render state reads a
// property: with fixed states neither the shader nor its passes name one.
TEST_F(RuntimeShaderTest, FixedRenderStatesNameNoStateProperties)
{
    RuntimeShader shader;
    SubShader* subShader = QUELT_NEW(SubShader, kMemShader)();
    subShader->AddPass(MakePass("ForwardBase", true));
    shader.AddSubShader(subShader);
    EXPECT_TRUE(subShader->GetPass(0)->GetStatePropertyNames().empty());
    // The names are checked both before and after this call, so neither building the pass nor
    // resolving the shader may add one.
    shader.ResolveDependencies(nullptr, false, nullptr);
    EXPECT_TRUE(shader.GetStatePropertyNames().empty());
    EXPECT_TRUE(subShader->GetPass(0)->GetStatePropertyNames().empty());
}
