/*
 * Drives shader passes against a recording graphics device and fake asset and texture services,
 * then checks what reached them. A test sets a pass's state, programs or grab name, then calls
 * CreateStateObjects or ApplyPass. It compares the device's kept descriptors, the bound vertex
 * program and the services' logs with expected values. The fixture installs the device and
 * services before a pass is made and releases the pass before putting the old services back. Grab
 * tests add a further fixture, because the frame's grab textures are process-wide and must be
 * forgotten between tests.
 */
#include "Runtime/Shaders/ShaderLang/ShaderPass.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/GfxDeviceForShaderTests.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Runtime/Shaders/ShaderLang/ShaderLangServices.h"
#include "Runtime/Shaders/ShaderLang/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

using namespace ShaderLang;

namespace
{
// Keeps the descriptors and the bound programs; a source containing "fail"
// makes no program.
class PassTestDevice : public RecordingGfxDevice
{
public:
    // The renderer agrees with the one program type that Variant gives its sub-programs, a DX11
    // vertex program.
    PassTestDevice() : RecordingGfxDevice(kGfxRendererD3D11) {}

    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override
    {
        blends.push_back(state);
        return RecordingGfxDevice::CreateBlendState(state);
    }
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override
    {
        stencils.push_back(state);
        return RecordingGfxDevice::CreateStencilState(state);
    }
    // Does not call the base class, so programs made here are real objects whose success depends
    // only on the source text. A null return is how a test makes a variant fail.
    GpuProgram* CreateGpuProgram(int programType, const char* source, CreateGpuProgramOutput&) override
    {
        if (std::strstr(source, "fail") != nullptr)
            return nullptr;
        GpuProgram* program = QUELT_NEW(GpuProgram, kMemGfxDevice)();
        program->SetProgramType(programType);
        return program;
    }
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                              const uint8_t* const* buffers) override
    {
        // The array is indexed by program slot. Only the vertex entry is kept, since the tests put
        // programs in no other slot; it stays null until something is bound.
        boundVertex = programs[kProgramSlotVertex];
        RecordingGfxDevice::SetShadersThreadable(programs, params, buffers);
    }

    std::vector<GfxBlendState> blends;
    std::vector<GfxStencilState> stencils;
    GpuProgram* boundVertex = nullptr;
};

// Logs the owners that passes report instead of acting on them, so a test can tell whether a
// failure was reported at all. The error shader is null unless a test sets one.
class PendingShaders : public ShaderAssetServices
{
public:
    const RuntimeShader* GetErrorShader() override { return errorShader; }
    void AddPendingRevalidation(const void* owner) override { revalidate.push_back(owner); }
    void AddPendingSetToDefault(const void* owner) override { setToDefault.push_back(owner); }

    const RuntimeShader* errorShader = nullptr;
    std::vector<const void*> revalidate, setToDefault;
};

// Gives a value that holds a property index, so its number is looked up in the sheets on
// evaluation and can differ from one material to the next.
FloatOrProperty Prop(const char* name)
{
    return FloatOrProperty::Property(FastPropertyName::IndexOf(name));
}

class ShaderPassTest : public ::testing::Test
{
protected:
    ShaderPassTest()
    {
        m_PreviousAssets = SetShaderAssetServices(&m_Assets);
        m_Pass = QUELT_NEW(Pass, kMemShader)(kPassKindNormal);
    }
    // The body runs before any member is destroyed, so the pass lets go of its programs while the
    // device and the fake services still exist. The old services return afterwards, before
    // m_Assets goes away.
    ~ShaderPassTest() override
    {
        m_Pass->Release();
        SetShaderAssetServices(m_PreviousAssets);
    }

    static SubProgram* Variant(std::initializer_list<int> keywords, const char* code)
    {
        ShaderKeywordSet set;
        for (int k : keywords)
            set.Enable(k);
        return QUELT_NEW(SubProgram, kMemShader)(kShaderGpuProgramDX11VertexSM40, code, std::strlen(code), set, nullptr,
                                                 "Test/Pass");
    }
    static void SetProgram(Pass& pass, int slot, std::initializer_list<SubProgram*> variants)
    {
        Program* program = QUELT_NEW(Program, kMemShader)(slot, variants.size());
        for (SubProgram* sub : variants)
            program->AddVariant(sub);
        pass.SetProgram(slot, program);
        // The pass took its own reference in SetProgram. Dropping the local one leaves the pass as
        // the program's owner, so releasing the pass also releases the program.
        program->Release();
    }

    // Member order matters: m_Main refers to m_Device, so the device must be constructed first and
    // destroyed last.
    PassTestDevice m_Device;
    ScopedMainGfxDevice m_Main{m_Device};
    PendingShaders m_Assets;
    ShaderAssetServices* m_PreviousAssets;
    ShaderPassContext m_Context{kMemShader};
    ShaderPropertySheet m_Material{kMemShader};
    Pass* m_Pass;
};

// Covers cache reuse and clamping. The four materials hold three distinct value pairs, so three
// blend states are made.
TEST_F(ShaderPassTest, PropertyBoundBlendFactorsMakeOneStatePerValueSet)
{
    m_Pass->GetState().srcBlend = Prop("_Src");
    m_Pass->GetState().dstBlend = Prop("_Dst");
    ShaderPropertySheet defaults(kMemShader);
    defaults.SetFloat(FastPropertyName("_Src"), 1);
    defaults.SetFloat(FastPropertyName("_Dst"), 0);
    dynamic_array<int> shaderNames(kMemDynamicArray);
    // Both bound properties have defaults, so two names are collected and the pass does not count
    // as reading undeclared properties.
    m_Pass->CollectStatePropertyNames(defaults, shaderNames);
    EXPECT_EQ(shaderNames.size(), 2u);
    EXPECT_FALSE(m_Pass->ReadsUndeclaredProperties());

    struct Case
    {
        float src, dst;
        size_t entries;
        uint8_t srcState, dstState;
    };
    // The third row repeats the first row's values, so the entry count stays at 2 and no new state
    // is made. In the last row 12.7 becomes 10 and -3 becomes 0, the ends of the accepted range.
    const Case cases[] = {{5, 10, 1, 5, 10}, {5, 1, 2, 5, 1}, {5, 10, 2, 5, 10}, {12.7f, -3, 3, 10, 0}};
    for (const Case& c : cases)
    {
        ShaderPropertySheet material(kMemShader);
        material.SetFloat(FastPropertyName("_Src"), c.src);
        material.SetFloat(FastPropertyName("_Dst"), c.dst);
        const int hash = m_Pass->ComputeStateHash(&material, &m_Context.properties);
        m_Pass->CreateStateObjects(hash, &material, &m_Context.properties);
        EXPECT_EQ(m_Pass->GetStateCache().size(), c.entries) << c.src << " " << c.dst;
        m_Pass->ApplyPass(hash, &material, m_Context, nullptr);
        // The last descriptor made, which is not always this row's: on the third row it still
        // belongs to the second, because the cache supplied the state.
        const GfxBlendState& made = m_Device.blends[m_Device.blends.size() - 1];
        const PassStateCacheEntry* entry = nullptr;
        for (const PassStateCacheEntry& e : m_Pass->GetStateCache())
            if (e.hash == hash)
                entry = &e;
        ASSERT_NE(entry, nullptr);
        // Compares pointers, so the pass must have bound the very object cached under this hash
        // and not an equal one.
        EXPECT_EQ(m_Device.GetBlendState(), entry->blend);
        // Holds only for the last row, the one whose values are clamped. The other descriptors are
        // checked by index after the loop.
        if (c.entries == m_Device.blends.size() && c.src != 5)
        {
            EXPECT_EQ(made.srcBlend, c.srcState);
            EXPECT_EQ(made.dstBlend, c.dstState);
        }
    }
    EXPECT_EQ(m_Device.blends.size(), 3u);
    EXPECT_EQ(m_Device.blends[0].dstBlend, 10);
    EXPECT_EQ(m_Device.blends[1].dstBlend, 1);
    EXPECT_EQ(m_Device.blends[2].srcBlend, 10);
    EXPECT_EQ(m_Device.blends[2].dstBlend, 0);
}

// The bound property is missing from the defaults, so its value can change in the global sheet
// without the caller's hash changing. The pass therefore has to notice the change itself.
TEST_F(ShaderPassTest, UndeclaredPropertiesAreHashedOnEveryApply)
{
    m_Pass->GetState().zTest = Prop("_GlobalZTest");
    ShaderPropertySheet defaults(kMemShader);
    dynamic_array<int> shaderNames(kMemDynamicArray);
    m_Pass->CollectStatePropertyNames(defaults, shaderNames);
    ASSERT_TRUE(m_Pass->ReadsUndeclaredProperties());
    // Makes the first entry while the global sheet has no value yet, so zTest evaluates to 0. The
    // loop then adds entries for 3 and 6, and the second 3 finds its entry again: three in all.
    m_Pass->CreateStateObjects(0, nullptr, &m_Context.properties);
    for (float value : {3.0f, 6.0f, 3.0f})
    {
        m_Context.properties.SetFloat(FastPropertyName("_GlobalZTest"), value);
        // The hash argument stays 0 throughout. If the pass trusted it, each apply would reuse the
        // first entry and the later values would have no effect.
        m_Pass->ApplyPass(0, &m_Material, m_Context, nullptr);
    }
    EXPECT_EQ(m_Pass->GetStateCache().size(), 3u);
    EXPECT_EQ(m_Device.CountCalls("CreateDepthState"), 3);
}

TEST_F(ShaderPassTest, TheStencilBlockForBothFacesGoesToTheFacesThatAreDrawn)
{
    struct Case
    {
        int cull;
        bool front, back;
    };
    // Cull mode 1 drops front faces, so only the back receives the shared block; mode 2 is the
    // reverse, and mode 0 draws both. A face that is not drawn keeps comparison 8 and operations
    // 0.
    const Case cases[] = {{0, true, true}, {1, false, true}, {2, true, false}};
    for (const Case& c : cases)
    {
        // A new pass for each row starts with an empty cache. With one shared pass, hash 0 would
        // find the first row's entry and no further descriptor would be made.
        Pass* pass = QUELT_NEW(Pass, kMemShader)(kPassKindNormal);
        pass->GetState().cull = FloatOrProperty::Literal(float(c.cull));
        pass->GetState().both.comparison = FloatOrProperty::Literal(3);
        pass->GetState().both.pass = FloatOrProperty::Literal(2);
        // Lies above the accepted range on purpose: the descriptor is expected to hold 7.
        pass->GetState().both.zFail = FloatOrProperty::Literal(9);
        pass->CreateStateObjects(0, nullptr, nullptr);
        const GfxStencilState& s = m_Device.stencils.back();
        EXPECT_EQ(s.stencilEnable, 1) << c.cull;
        EXPECT_EQ(s.stencilFuncFront, c.front ? 3 : 8) << c.cull;
        EXPECT_EQ(s.stencilPassOpFront, c.front ? 2 : 0) << c.cull;
        EXPECT_EQ(s.stencilFuncBack, c.back ? 3 : 8) << c.cull;
        EXPECT_EQ(s.stencilZFailOpBack, c.back ? 7 : 0) << c.cull;
        pass->Release();
    }
    // Nothing set: the start value.
    m_Pass->CreateStateObjects(0, nullptr, nullptr);
    EXPECT_EQ(m_Device.stencils.back(), GfxStencilState());
}

// The enabled keyword matches the failing variant exactly, so that one is tried first. Its keyword
// set is then recorded as unusable, the variant is removed, and the choice falls on the variant
// without keywords.
TEST_F(ShaderPassTest, AFailingVariantIsChosenAroundAndNeverAgainForItsKeywords)
{
    const int kA = 40;
    SetProgram(*m_Pass, kProgramSlotVertex, {Variant({}, "ok"), Variant({kA}, "fail")});
    m_Context.keywords.Enable(kA);
    const ChannelAssigns* channels = m_Pass->ApplyPass(0, &m_Material, m_Context, this);
    EXPECT_NE(channels, nullptr);
    Program* program = m_Pass->GetProgram(kProgramSlotVertex);
    // Stops the test here if the count is wrong, since the next lines index variant 0.
    ASSERT_EQ(program->GetVariantCount(), 1);
    EXPECT_EQ(m_Device.boundVertex, program->GetVariant(0)->GetGpuProgram());
    EXPECT_NE(m_Device.boundVertex, nullptr);
    EXPECT_EQ(m_Pass->GetUnusableKeywordSets().size(), 1u);
    // One working variant remains, so the pass is still usable, and neither service list may have
    // received the owner.
    EXPECT_FALSE(m_Pass->HasUnusableVariants());
    EXPECT_TRUE(m_Assets.revalidate.empty());
    EXPECT_TRUE(m_Assets.setToDefault.empty());

    // The same keywords again: the failed variant is no longer in the program, so the remaining
    // one must stay bound.
    m_Pass->ApplyPass(0, &m_Material, m_Context, this);
    EXPECT_EQ(m_Device.boundVertex, program->GetVariant(0)->GetGpuProgram());
}

// The pass's only variant fails, leaving nothing to fall back on within the pass. The program then
// comes from the error shader's pass, and the owner given to ApplyPass is queued for revalidation.
TEST_F(ShaderPassTest, WhenNoVariantCanRunTheErrorShaderDrawsAndTheShaderIsQueued)
{
    RuntimeShader errorShader;
    Pass* errorPass = QUELT_NEW(Pass, kMemShader)(kPassKindNormal);
    SetProgram(*errorPass, kProgramSlotVertex, {Variant({}, "error vertex")});
    SubShader* errorSubShader = QUELT_NEW(SubShader, kMemShader)();
    errorSubShader->AddPass(errorPass);
    errorShader.AddSubShader(errorSubShader);
    errorShader.PostLoad();
    m_Assets.errorShader = &errorShader;

    SetProgram(*m_Pass, kProgramSlotVertex, {Variant({}, "fail")});
    const ChannelAssigns* channels = m_Pass->ApplyPass(0, &m_Material, m_Context, this);
    EXPECT_NE(channels, nullptr);
    EXPECT_TRUE(m_Pass->HasUnusableVariants());
    EXPECT_EQ(m_Device.boundVertex, errorPass->GetProgram(kProgramSlotVertex)->GetVariant(0)->GetGpuProgram());
    EXPECT_NE(m_Device.boundVertex, nullptr);
    ASSERT_EQ(m_Assets.revalidate.size(), 1u);
    EXPECT_EQ(m_Assets.revalidate[0], this);
    // The blend state here is the plain default, so the refusal comes from the pass having
    // unusable variants.
    EXPECT_FALSE(m_Pass->CheckBlendSupport());
}

TEST_F(ShaderPassTest, BlendSupportFollowsTheCapabilities)
{
    struct Case
    {
        float src, op, opAlpha;
        bool separate, sub, logic, advanced;
        bool supported;
    };
    // Operation 0 needs no capability, 1 needs hasBlendSub, 7 needs hasBlendLogicOps and 25 needs
    // hasBlendAdvanced. Differing colour and alpha operations also need hasSeparateAlphaBlend, as
    // the two {1, 1, 0} rows show. The last row fails even with that flag, because operation 25
    // may not be paired with a different alpha operation.
    const Case cases[] = {
        {1, 0, 0, false, false, false, false, true},  {1, 1, 1, false, false, false, false, false},
        {1, 1, 1, false, true, false, false, true},   {1, 1, 0, false, true, false, false, false},
        {1, 1, 0, true, true, false, false, true},    {1, 7, 7, false, false, true, false, true},
        {1, 7, 7, false, false, false, false, false}, {1, 25, 25, false, false, false, true, true},
        {1, 25, 0, true, false, false, true, false},
    };
    for (const Case& c : cases)
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        // The caps are global and edited through a reference, so they are copied here and restored
        // after each row. The check in between is an EXPECT, which carries on after a failure; an
        // ASSERT would return and leave the edited caps to later tests.
        const GraphicsCaps saved = caps;
        caps.hasSeparateAlphaBlend = c.separate;
        caps.hasBlendSub = c.sub;
        caps.hasBlendLogicOps = c.logic;
        caps.hasBlendAdvanced = c.advanced;
        Pass* pass = QUELT_NEW(Pass, kMemShader)(kPassKindNormal);
        pass->GetState().srcBlend = pass->GetState().srcBlendAlpha = FloatOrProperty::Literal(c.src);
        pass->GetState().blendOp = FloatOrProperty::Literal(c.op);
        pass->GetState().blendOpAlpha = FloatOrProperty::Literal(c.opAlpha);
        // Must come before the support check, which judges the descriptor of the first state
        // entry.
        pass->CreateStateObjects(0, nullptr, nullptr);
        EXPECT_EQ(pass->CheckBlendSupport(), c.supported) << c.op << " " << c.opAlpha;
        pass->Release();
        caps = saved;
    }
}

// Textures are numbered pointers; a request fails while `fail` is set.
class FakeTextures : public RenderTextureServices
{
public:
    bool GetCurrentCamera(GrabCamera& out) override
    {
        // Fractional edges make the rounding visible. The camera's size rounds to 640 by 480. The
        // render rectangle's edges 0.4 and 100.6 round to 0 and 101, and 0.6 and 51.1 to 1 and 51,
        // giving 101 by 50; rounding the width 100.2 by itself would give 100.
        out.cameraRect = Rectf(0, 0, 639.6f, 480.2f);
        out.renderRect = Rectf(0.4f, 0.6f, 100.2f, 50.5f);
        return hasCamera;
    }
    RenderTexture* GetTempBuffer(int width, int height, int, int format, uint32_t, int, int) override
    {
        // Logged before the failure check, so failed requests count too, whereas `made` advances
        // only on success.
        requests.push_back({width, height, format});
        if (fail)
            return nullptr;
        // The pointer is just the number 1, 2, 3 and so on, and must never be dereferenced. The
        // other methods turn it back into an int for their logs.
        return reinterpret_cast<RenderTexture*>(uintptr_t(++made));
    }
    void ReleaseTempBuffer(RenderTexture*) override { ++released; }
    void GrabPixels(RenderTexture* texture, int x, int y, int width, int height) override
    {
        grabs.push_back({int(reinterpret_cast<uintptr_t>(texture)), x, y, width, height});
    }
    void SetGlobalProperty(RenderTexture* texture, int name, ShaderPassContext&) override
    {
        globals[name] = int(reinterpret_cast<uintptr_t>(texture));
    }

    bool hasCamera = true;
    bool fail = false;
    int made = 0;
    int released = 0;
    std::vector<std::vector<int>> requests;
    std::vector<std::vector<int>> grabs;
    std::map<int, int> globals;
};

class GrabPassTest : public ShaderPassTest
{
protected:
    GrabPassTest() { m_PreviousTextures = SetRenderTextureServices(&m_Textures); }
    ~GrabPassTest() override
    {
        // Forgets the numbered pointers without releasing them; otherwise a named grab of the next
        // test could find a texture from this one.
        GrabPass::ResetFrame();
        SetRenderTextureServices(m_PreviousTextures);
    }
    // A null name leaves the grab name at -1, the unnamed grab. The fixture keeps the pass and
    // releases it in TearDown, so tests must not release it.
    Pass* MakeGrab(const char* name)
    {
        Pass* pass = QUELT_NEW(Pass, kMemShader)(kPassKindGrab);
        if (name != nullptr)
            pass->SetGrabTextureName(FastPropertyName::IndexOf(name));
        m_Grabs.push_back(pass);
        return pass;
    }
    // Runs before the fixture's destructor, so the passes are released while the fake texture
    // services are still installed.
    void TearDown() override
    {
        for (Pass* pass : m_Grabs)
            pass->Release();
    }

    FakeTextures m_Textures;
    RenderTextureServices* m_PreviousTextures;
    std::vector<Pass*> m_Grabs;
};

// Four applies give three grabs: texture 1 for "_Shared", which the second pass reuses, then
// textures 2 and 3 for the unnamed pass.
TEST_F(GrabPassTest, NamedGrabsHappenOncePerFrameAndUnnamedOnesEveryTime)
{
    Pass* first = MakeGrab("_Shared");
    Pass* second = MakeGrab("_Shared");
    Pass* unnamed = MakeGrab(nullptr);
    EXPECT_EQ(first->ApplyPass(0, &m_Material, m_Context, nullptr), nullptr);
    second->ApplyPass(0, &m_Material, m_Context, nullptr);
    unnamed->ApplyPass(0, &m_Material, m_Context, nullptr);
    unnamed->ApplyPass(0, &m_Material, m_Context, nullptr);
    ASSERT_EQ(m_Textures.grabs.size(), 3u);
    // The render rectangle rounded by its edges; the camera's size.
    EXPECT_EQ(m_Textures.grabs[0], (std::vector<int>{1, 0, 1, 101, 50}));
    EXPECT_EQ(m_Textures.requests[0], (std::vector<int>{640, 480, 7}));
    // The second unnamed grab gives back texture 2 before it takes texture 3. The named texture is
    // kept, since later passes may still read it.
    EXPECT_EQ(m_Textures.released, 1);
    EXPECT_EQ(m_Textures.globals[FastPropertyName::IndexOf("_Shared")], 1);
    EXPECT_EQ(m_Textures.globals[FastPropertyName::IndexOf("_GrabTexture")], 3);

    GrabPass::ReleaseFrameTextures();
    // Textures 1 and 3 were still held, which brings the count from 1 to 3. With the name
    // forgotten, the next apply has to grab again.
    EXPECT_EQ(m_Textures.released, 3);
    first->ApplyPass(0, &m_Material, m_Context, nullptr);
    EXPECT_EQ(m_Textures.grabs.size(), 4u);
}

// A failed request must not mark the name as grabbed. The second apply therefore asks again and
// receives texture 1, and the third reuses it without another grab.
TEST_F(GrabPassTest, ANamedGrabWhoseTextureFailedGrabsIntoTheNextOne)
{
    Pass* pass = MakeGrab("_Late");
    m_Textures.fail = true;
    pass->ApplyPass(0, &m_Material, m_Context, nullptr);
    EXPECT_TRUE(m_Textures.grabs.empty());
    EXPECT_TRUE(m_Textures.globals.empty());
    m_Textures.fail = false;
    pass->ApplyPass(0, &m_Material, m_Context, nullptr);
    ASSERT_EQ(m_Textures.grabs.size(), 1u);
    EXPECT_EQ(m_Textures.grabs[0][0], 1);
    pass->ApplyPass(0, &m_Material, m_Context, nullptr);
    EXPECT_EQ(m_Textures.grabs.size(), 1u);
    EXPECT_EQ(m_Textures.made, 1);
}

// The fake fills in the rectangles even when it returns false, so the pass has to go by the return
// value and stop before requesting a texture.
TEST_F(GrabPassTest, WithoutACameraNothingIsGrabbed)
{
    m_Textures.hasCamera = false;
    MakeGrab(nullptr)->ApplyPass(0, &m_Material, m_Context, nullptr);
    EXPECT_TRUE(m_Textures.requests.empty());
}
} // namespace
