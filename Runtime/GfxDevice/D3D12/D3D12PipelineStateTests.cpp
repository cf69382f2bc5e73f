/*
 * Checks that pipeline keys and engine state records become the right Direct3D 12 descriptions,
 * and that those descriptions make working pipeline states. The translation tests are tables of
 * input and expected output fed straight to the builder functions, with no device involved. The
 * fixture tests go through the pipeline caches on a real device: they assemble a vertex and a
 * pixel program, point a key at them and look the key up twice, to tell creation from a cache hit.
 * The last test draws with such a state and compares the pixels read back with a triangle computed
 * on the CPU. Keys hold raw pointers, so the programs, declaration and state records they name
 * must outlive their use.
 */
#include "Runtime/GfxDevice/D3D12/D3D12PipelineState.h"

#include "Runtime/GfxDevice/D3D12/D3D12Buffer.h"
#include "Runtime/GfxDevice/D3D12/D3D12DescriptorHeapBlock.h"
#include "Runtime/GfxDevice/D3D12/D3D12DeviceCore.h"
#include "Runtime/GfxDevice/D3D12/D3D12PipelineCaches.h"
#include "Runtime/GfxDevice/D3D12/D3D12StateObjects.h"
#include "Runtime/GfxDevice/D3D12/D3D12TestDevice.h"
#include "Runtime/GfxDevice/D3D12/D3D12VertexDeclaration.h"
#include "Tools/DxbcAssembler/DxbcAssembler.h"
#include "Tools/DxbcAssembler/DxbcPrograms.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// POSITION and COLOR, four floats each, in one stream.
class PositionColorDeclaration : public D3D12VertexDeclaration
{
public:
    // The first argument is ignored, so the layout is the same for whatever the caller passes.
    void GetInputElements(uint32_t, const D3D12_INPUT_ELEMENT_DESC** elements, uint32_t* count) const override
    {
        // Static because the caller receives a pointer to the array and reads it after this
        // returns. COLOR starts at byte 16, behind the four position floats, which makes a vertex
        // 32 bytes, the stride the drawing test binds.
        static const D3D12_INPUT_ELEMENT_DESC kElements[2] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
            {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 16, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0}};
        *elements = kElements;
        *count = 2;
    }
};

// A failed assembly fails the test with the assembler's own message, but does not stop it: gtest's
// ASSERT macros cannot be used in a function that returns a value, so the caller goes on with
// whatever bytes were produced.
std::vector<uint8_t> Assemble(const char* name, const char* source)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(AssembleDxbc(name, source, &bytes, &error)) << error;
    return bytes;
}

// Colour and alpha share the one operation, while their factors are given apart. Fields not set
// here keep the defaults of GfxBlendState.
GfxBlendState Blend(uint8_t src, uint8_t dst, uint8_t srcAlpha, uint8_t dstAlpha, uint8_t op, uint32_t mask = 15)
{
    GfxBlendState blend;
    blend.srcBlend = src;
    blend.dstBlend = dst;
    blend.srcBlendAlpha = srcAlpha;
    blend.dstBlendAlpha = dstAlpha;
    blend.blendOp = blend.blendOpAlpha = op;
    blend.renderTargetWriteMask = mask;
    return blend;
}

TEST(D3D12PipelineTranslationTest, BlendFactorsOperationsAndLogicOps)
{
    // One row: a blend state and the device's logic-op ability, then the expected fields of the
    // first render target.
    struct Case
    {
        const char* name;
        GfxBlendState blend;
        bool logicOps;
        bool blending;
        bool logic;
        D3D12_BLEND src, dst, srcAlpha, dstAlpha;
        D3D12_BLEND_OP op;
        D3D12_LOGIC_OP logicOp;
        uint8_t writeMask;
    };
    // The write masks run in opposite bit orders: 8 | 2 in the state is red and blue, which
    // Direct3D 12 spells 1 | 4. Operations from 5 up are logic operations, so 5 + 3 gives
    // D3D12_LOGIC_OP value 3, copy inverted. Alpha factors may not name a colour in Direct3D 12,
    // hence factor 2 is DEST_COLOR for colour but DEST_ALPHA for alpha.
    const Case cases[] = {
        {"one zero one zero: no blending, mask kept", Blend(1, 0, 1, 0, 0, 8 | 2), true, false, false, D3D12_BLEND_ONE,
         D3D12_BLEND_ZERO, D3D12_BLEND_ONE, D3D12_BLEND_ZERO, D3D12_BLEND_OP_ADD, D3D12_LOGIC_OP_CLEAR, 1 | 4},
        {"alpha blending", Blend(5, 10, 1, 10, 0), false, true, false, D3D12_BLEND_SRC_ALPHA, D3D12_BLEND_INV_SRC_ALPHA,
         D3D12_BLEND_ONE, D3D12_BLEND_INV_SRC_ALPHA, D3D12_BLEND_OP_ADD, D3D12_LOGIC_OP_CLEAR, 15},
        {"colour factors become alpha ones", Blend(2, 4, 2, 3, 2), false, true, false, D3D12_BLEND_DEST_COLOR,
         D3D12_BLEND_INV_DEST_COLOR, D3D12_BLEND_DEST_ALPHA, D3D12_BLEND_SRC_ALPHA, D3D12_BLEND_OP_REV_SUBTRACT,
         D3D12_LOGIC_OP_CLEAR, 15},
        {"saturate, min and max", Blend(9, 6, 9, 6, 4), false, true, false, D3D12_BLEND_SRC_ALPHA_SAT,
         D3D12_BLEND_INV_SRC_COLOR, D3D12_BLEND_SRC_ALPHA_SAT, D3D12_BLEND_INV_SRC_ALPHA, D3D12_BLEND_OP_MAX,
         D3D12_LOGIC_OP_CLEAR, 15},
        {"logic op copy inverted", Blend(1, 0, 1, 0, 5 + 3), true, false, true, D3D12_BLEND(0), D3D12_BLEND(0),
         D3D12_BLEND(0), D3D12_BLEND(0), D3D12_BLEND_OP(0), D3D12_LOGIC_OP_COPY_INVERTED, 15},
        {"logic op without the cap blends as add", Blend(5, 10, 5, 10, 5 + 3), false, true, false,
         D3D12_BLEND_SRC_ALPHA, D3D12_BLEND_INV_SRC_ALPHA, D3D12_BLEND_SRC_ALPHA, D3D12_BLEND_INV_SRC_ALPHA,
         D3D12_BLEND_OP_ADD, D3D12_LOGIC_OP_CLEAR, 15},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const D3D12_BLEND_DESC desc = BuildD3D12BlendDesc(&c.blend, c.logicOps);
        const D3D12_RENDER_TARGET_BLEND_DESC& t = desc.RenderTarget[0];
        // Blending and logic operations exclude each other on a Direct3D 12 target, and no row
        // expects both. Factors one and zero with add leave the source unchanged, so that row
        // expects both off.
        EXPECT_EQ(bool(t.BlendEnable), c.blending);
        EXPECT_EQ(bool(t.LogicOpEnable), c.logic);
        // With independent blending off, Direct3D 12 applies the first target's description to all
        // eight, which is why filling one entry is enough.
        EXPECT_FALSE(desc.IndependentBlendEnable);
        EXPECT_EQ(t.LogicOp, c.logicOp);
        EXPECT_EQ(t.RenderTargetWriteMask, c.writeMask);
        // The factors and operation have no meaning once a logic operation is on, so the zeros in
        // that row are never compared.
        if (c.logic)
            continue;
        EXPECT_EQ(t.SrcBlend, c.src);
        EXPECT_EQ(t.DestBlend, c.dst);
        EXPECT_EQ(t.SrcBlendAlpha, c.srcAlpha);
        EXPECT_EQ(t.DestBlendAlpha, c.dstAlpha);
        EXPECT_EQ(t.BlendOp, c.op);
        // Only the first target is filled.
        EXPECT_EQ(desc.RenderTarget[1].RenderTargetWriteMask, 0);
    }
    // No blend state: every target writes everything, one and zero.
    const D3D12_BLEND_DESC none = BuildD3D12BlendDesc(nullptr, true);
    // Unlike a given state, which fills one entry, a missing one fills all eight. The logic
    // operation differs too: NOOP here, but CLEAR, the enum's zero value, for a given state
    // without a logic operation.
    for (const D3D12_RENDER_TARGET_BLEND_DESC& t : none.RenderTarget)
    {
        EXPECT_FALSE(t.BlendEnable);
        EXPECT_EQ(t.SrcBlend, D3D12_BLEND_ONE);
        EXPECT_EQ(t.DestBlend, D3D12_BLEND_ZERO);
        EXPECT_EQ(t.LogicOp, D3D12_LOGIC_OP_NOOP);
        EXPECT_EQ(t.RenderTargetWriteMask, D3D12_COLOR_WRITE_ENABLE_ALL);
    }
}

// The winding flips once for each of the user-backface, odd-negative-scale and inverted-projection
// flags, so two cancel out and three act as one.
TEST(D3D12PipelineTranslationTest, WindingCullingAndBias)
{
    struct Case
    {
        // The cull mode of the raster state itself: 0 none, 1 front, 2 back.
        int32_t cull;
        // Overrides the state's mode unless it is -1.
        int32_t forced;
        uint32_t flags;
        D3D12_CULL_MODE mode;
        bool counterClockwise;
    };
    // Winding depends on the state's own cull mode, not on the forced one. A state with mode 0
    // stays clockwise even with an odd number of flips, also when back-face culling is forced on
    // it, as the last row shows.
    const Case cases[] = {
        {2, -1, 0, D3D12_CULL_MODE_BACK, false},
        {2, -1, kD3D12PipelineOddNegativeScale, D3D12_CULL_MODE_BACK, true},
        {2, -1, kD3D12PipelineUserBackface | kD3D12PipelineInvertProjection, D3D12_CULL_MODE_BACK, false},
        {1, -1, kD3D12PipelineUserBackface | kD3D12PipelineOddNegativeScale | kD3D12PipelineInvertProjection,
         D3D12_CULL_MODE_FRONT, true},
        {0, -1, kD3D12PipelineOddNegativeScale, D3D12_CULL_MODE_NONE, false},
        // Forced off: no culling, the winding still follows the state.
        {2, 0, kD3D12PipelineInvertProjection, D3D12_CULL_MODE_NONE, true},
        {0, 2, kD3D12PipelineInvertProjection, D3D12_CULL_MODE_BACK, false},
    };
    for (const Case& c : cases)
    {
        D3D12GraphicsPipelineKey key = D3D12GraphicsPipelineKey::Make();
        key.forcedCullMode = c.forced;
        key.flags = c.flags;
        GfxRasterState raster;
        raster.cullMode = c.cull;
        const D3D12_RASTERIZER_DESC desc = BuildD3D12RasterizerDesc(&raster, key);
        EXPECT_EQ(desc.CullMode, c.mode) << c.cull << " " << c.forced << " " << c.flags;
        EXPECT_EQ(bool(desc.FrontCounterClockwise), c.counterClockwise) << c.cull << " " << c.flags;
        EXPECT_EQ(desc.FillMode, D3D12_FILL_MODE_SOLID);
    }
    // The key's global biases are added to those of the state. Direct3D 12 takes the constant bias
    // as an integer, so 2 + 1.75 = 3.75 loses its fraction and becomes 3, while the slope bias
    // stays a float: 1.0 + 0.5 = 1.5.
    D3D12GraphicsPipelineKey key = D3D12GraphicsPipelineKey::Make();
    key.flags = kD3D12PipelineWireframe;
    key.globalDepthBias = 1.75f;
    key.globalSlopeDepthBias = 0.5f;
    GfxRasterState raster;
    raster.depthBias = 2;
    raster.slopeScaledDepthBias = 1.0f;
    const D3D12_RASTERIZER_DESC desc = BuildD3D12RasterizerDesc(&raster, key);
    EXPECT_EQ(desc.FillMode, D3D12_FILL_MODE_WIREFRAME);
    EXPECT_EQ(desc.DepthBias, 3);
    EXPECT_EQ(desc.SlopeScaledDepthBias, 1.5f);
    EXPECT_TRUE(desc.DepthClipEnable);
    EXPECT_TRUE(desc.MultisampleEnable);
    // The key still asks for wireframe and carries biases, yet without a raster state the fill is
    // solid: the wireframe flag takes effect only together with a state.
    const D3D12_RASTERIZER_DESC none = BuildD3D12RasterizerDesc(nullptr, key);
    EXPECT_EQ(none.CullMode, D3D12_CULL_MODE_NONE);
    EXPECT_EQ(none.FillMode, D3D12_FILL_MODE_SOLID);
    EXPECT_FALSE(none.MultisampleEnable);
}

TEST(D3D12PipelineTranslationTest, TopologiesDepthAndStencil)
{
    // One row: a primitive type, its topology class and draw topology without tessellation, and
    // its patch list with it.
    struct Case
    {
        GfxPrimitiveType type;
        D3D12_PRIMITIVE_TOPOLOGY_TYPE plainType;
        D3D_PRIMITIVE_TOPOLOGY plain;
        D3D_PRIMITIVE_TOPOLOGY patch;
    };
    // A patch list has as many control points as the primitive has vertices. Strips have no such
    // fixed count, so with tessellation their draw topology is undefined. Quads without
    // tessellation are drawn as a triangle list, as Direct3D 12 has no quad topology.
    const Case cases[] = {
        {kPrimitiveTriangles, D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE, D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST,
         D3D_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST},
        {kPrimitiveTriangleStrip, D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE, D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP,
         D3D_PRIMITIVE_TOPOLOGY_UNDEFINED},
        {kPrimitiveQuads, D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE, D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST,
         D3D_PRIMITIVE_TOPOLOGY_4_CONTROL_POINT_PATCHLIST},
        {kPrimitiveLines, D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE, D3D_PRIMITIVE_TOPOLOGY_LINELIST,
         D3D_PRIMITIVE_TOPOLOGY_2_CONTROL_POINT_PATCHLIST},
        {kPrimitiveLineStrip, D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE, D3D_PRIMITIVE_TOPOLOGY_LINESTRIP,
         D3D_PRIMITIVE_TOPOLOGY_UNDEFINED},
        {kPrimitivePoints, D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT, D3D_PRIMITIVE_TOPOLOGY_POINTLIST,
         D3D_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(D3D12TopologyType(c.type, false), c.plainType) << c.type;
        // The class is PATCH for strips as well, although their tessellated draw topology is
        // undefined; a caller has to look at the draw topology to notice.
        EXPECT_EQ(D3D12TopologyType(c.type, true), D3D12_PRIMITIVE_TOPOLOGY_TYPE_PATCH) << c.type;
        EXPECT_EQ(D3D12DrawTopology(c.type, false), c.plain) << c.type;
        EXPECT_EQ(D3D12DrawTopology(c.type, true), c.patch) << c.type;
    }
    // A value outside the enum gives undefined instead of a default list.
    EXPECT_EQ(D3D12DrawTopology(99, false), D3D_PRIMITIVE_TOPOLOGY_UNDEFINED);

    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = 0; // disabled compares always
    D3D12_DEPTH_STENCIL_DESC desc = BuildD3D12DepthStencilDesc(&depth, nullptr);
    // The depth test stays enabled with writes off and a function of 0; that function is turned
    // into ALWAYS, since zero is not a valid Direct3D 12 comparison.
    EXPECT_TRUE(desc.DepthEnable);
    EXPECT_EQ(desc.DepthWriteMask, D3D12_DEPTH_WRITE_MASK_ZERO);
    EXPECT_EQ(desc.DepthFunc, D3D12_COMPARISON_FUNC_ALWAYS);
    EXPECT_FALSE(desc.StencilEnable);
    // Without a stencil state the block still gets usable values: full mask, ALWAYS and KEEP. Left
    // at zero, the function and operations would hold no value of their enums.
    EXPECT_EQ(desc.StencilReadMask, 0xFF);
    EXPECT_EQ(desc.FrontFace.StencilFunc, D3D12_COMPARISON_FUNC_ALWAYS);
    EXPECT_EQ(desc.BackFace.StencilPassOp, D3D12_STENCIL_OP_KEEP);
    // Front and back faces get different fields set, so that a translation that mixed up the two
    // sides would show.
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.readMask = 0x0F;
    stencil.stencilFuncFront = 4;   // less-equal
    stencil.stencilPassOpFront = 2; // replace
    // The tested operations are numbered one below Direct3D 12: 2, 3 and 7 become 3 (REPLACE), 4
    // (INCR_SAT) and 8 (DECR, the wrapping decrement). Comparison functions keep their number: 2
    // is LESS and 4 is LESS_EQUAL in both.
    stencil.stencilFailOpBack = 7;  // decrement-wrap
    stencil.stencilZFailOpBack = 3; // increment-saturate
    depth.depthWrite = 1;
    depth.depthFunc = 2; // less
    desc = BuildD3D12DepthStencilDesc(&depth, &stencil);
    EXPECT_EQ(desc.DepthWriteMask, D3D12_DEPTH_WRITE_MASK_ALL);
    EXPECT_EQ(desc.DepthFunc, D3D12_COMPARISON_FUNC_LESS);
    EXPECT_TRUE(desc.StencilEnable);
    EXPECT_EQ(desc.StencilReadMask, 0x0F);
    EXPECT_EQ(desc.FrontFace.StencilFunc, D3D12_COMPARISON_FUNC_LESS_EQUAL);
    EXPECT_EQ(desc.FrontFace.StencilPassOp, D3D12_STENCIL_OP_REPLACE);
    EXPECT_EQ(desc.BackFace.StencilFailOp, D3D12_STENCIL_OP_DECR);
    EXPECT_EQ(desc.BackFace.StencilDepthFailOp, D3D12_STENCIL_OP_INCR_SAT);
    // A missing depth state turns the depth test off, unlike a state that merely has its function
    // disabled.
    EXPECT_EQ(BuildD3D12DepthStencilDesc(nullptr, nullptr).DepthEnable, FALSE);
}

// Adds to the device fixture an assembled program pair, the pipeline caches, a root signature made
// from an empty key, and a ready key for tests to vary.
class D3D12PipelineTest : public D3D12CoreTest
{
protected:
    void SetUp() override
    {
        D3D12CoreTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked here before the device is used.
        if (HasFatalFailure())
            return;
        m_VertexBytes = Assemble("vertex colour vs", kDxbcVertexColorVertexProgram);
        m_PixelBytes = Assemble("vertex colour ps", kDxbcVertexColorPixelProgram);
        // The program records point into the byte vectors, so they are filled after assembly, and
        // the vectors must not be resized or reassigned afterwards.
        m_Vertex = {m_VertexBytes.data(), m_VertexBytes.size()};
        m_Pixel = {m_PixelBytes.data(), m_PixelBytes.size()};
        m_Caches.reset(new D3D12PipelineCaches(m_Device, true));
        D3D12RootSignatureKey empty;
        std::memset(&empty, 0, sizeof(empty));
        m_Signature = m_Caches->GetRootSignature(empty);
        ASSERT_NE(m_Signature, nullptr);
    }
    void TearDown() override
    {
        // The caches were built on the base fixture's device, so they go before the base tears
        // down. Left to the member's destructor they would outlive it, because gtest destroys the
        // fixture after TearDown.
        m_Caches.reset();
        D3D12CoreTest::TearDown();
    }
    // Blend, raster, depth and stencil stay null, which means full colour writes, no culling and
    // no depth or stencil test. The sample count of one comes from Make. Tests override what they
    // need on the returned copy.
    D3D12GraphicsPipelineKey TriangleKey()
    {
        D3D12GraphicsPipelineKey key = D3D12GraphicsPipelineKey::Make();
        key.rootSignature = m_Signature->signature;
        key.vertex = &m_Vertex;
        key.pixel = &m_Pixel;
        key.renderTargetFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
        key.vertexDeclaration = &m_Declaration;
        key.primitiveType = kPrimitiveTriangles;
        return key;
    }

    std::vector<uint8_t> m_VertexBytes;
    std::vector<uint8_t> m_PixelBytes;
    // Keys name a program by the address of its record, and purging by program takes that same
    // address, so these are members with one fixed address per test.
    D3D12ProgramCode m_Vertex;
    D3D12ProgramCode m_Pixel;
    // Its address goes into each key made by TriangleKey, so it has to live as long as those keys
    // are used.
    PositionColorDeclaration m_Declaration;
    std::unique_ptr<D3D12PipelineCaches> m_Caches;
    // Obtained from m_Caches and not released here.
    D3D12RootSignature* m_Signature = nullptr;
    D3D12StateObjectCaches m_States;
};

TEST_F(D3D12PipelineTest, TranslatedKeysCreateRealPipelineStatesOnce)
{
    // No blending, alpha blending, colour factors that need alpha counterparts, and a logic
    // operation (5 + 6 is value 6, AND).
    const GfxBlendState blends[] = {Blend(1, 0, 1, 0, 0), Blend(5, 10, 5, 10, 0), Blend(2, 4, 2, 3, 2),
                                    Blend(1, 0, 1, 0, 5 + 6)};
    const GfxPrimitiveType types[] = {kPrimitiveTriangles, kPrimitiveLines, kPrimitivePoints};
    GfxRasterState raster;
    GfxDepthState depth;
    GfxStencilState stencil;
    int made = 0;
    for (const GfxBlendState& blend : blends)
        for (GfxPrimitiveType type : types)
        {
            D3D12GraphicsPipelineKey key = TriangleKey();
            // Blend state and primitive type are what vary between passes, so the 4 x 3
            // combinations give 12 different keys.
            key.blend = m_States.CreateBlendState(blend);
            key.raster = m_States.CreateRasterState(raster);
            key.depth = m_States.CreateDepthState(depth);
            key.stencil = m_States.CreateStencilState(stencil);
            key.depthStencilFormat = DXGI_FORMAT_D24_UNORM_S8_UINT;
            key.primitiveType = type;
            key.flags = kD3D12PipelineOddNegativeScale;
            ID3D12PipelineState* state = m_Caches->GetGraphicsPipelineState(key);
            EXPECT_NE(state, nullptr) << int(blend.blendOp) << " " << type;
            // The second lookup has to return the same object, which shows that the key was found
            // and no second state was made.
            EXPECT_EQ(m_Caches->GetGraphicsPipelineState(key), state);
            ++made;
        }
    // New states gather in the added set until Commit moves them to the committed one; both sizes
    // must be 12, one for each key.
    EXPECT_EQ(m_Caches->Graphics().Added().Size(), size_t(made));
    m_Caches->Commit();
    EXPECT_EQ(m_Caches->Graphics().Committed().Size(), size_t(made));

    // Destroying the pixel program purges every state that names it.
    EXPECT_EQ(m_Caches->PurgeGraphicsPipelinesOfProgram(&m_Pixel), size_t(made));
    EXPECT_EQ(m_Caches->Graphics().Committed().Size(), 0u);
}

// The null result is cached like a state, so a key that cannot work costs one creation attempt and
// one message, not one per draw.
TEST_F(D3D12PipelineTest, AFailedCreationIsLoggedOnceAndCachedAsNull)
{
    std::vector<uint8_t> broken = m_PixelBytes;
    // A DXBC container begins with the letters DXBC; the changed first byte makes the device
    // reject the program while its length stays right.
    broken[0] = 'X'; // no longer a container
    D3D12ProgramCode bad = {broken.data(), broken.size()};
    D3D12GraphicsPipelineKey key = TriangleKey();
    key.pixel = &bad;
    // The result is dropped: only text from the two lookups below is to be searched.
    Printed();
    EXPECT_EQ(m_Caches->GetGraphicsPipelineState(key), nullptr);
    EXPECT_EQ(m_Caches->GetGraphicsPipelineState(key), nullptr);
    const std::string text = Printed();
    // The search text stops at the bracket because the error code after it is not fixed by the
    // test.
    const size_t first = text.find("d3d12: could not create a pipeline state object [");
    // Has to be fatal: with npos, first + 1 below would wrap to 0 and search from the start.
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("d3d12: could not create a pipeline state object [", first + 1), std::string::npos);
}

// Both forms of missing code, a null record and a record with null code and zero length, are
// refused with a message of their own, different from that of a failed creation.
TEST_F(D3D12PipelineTest, AKeyWithoutVertexCodeMakesNoState)
{
    const D3D12ProgramCode empty = {nullptr, 0};
    const D3D12ProgramCode* vertices[] = {nullptr, &empty};
    for (const D3D12ProgramCode* vertex : vertices)
    {
        D3D12GraphicsPipelineKey key = TriangleKey();
        key.vertex = vertex;
        Printed();
        EXPECT_EQ(m_Caches->GetGraphicsPipelineState(key), nullptr);
        const std::string text = Printed();
        EXPECT_NE(text.find("d3d12: a pipeline state without vertex program code is not made\n"), std::string::npos)
            << text;
    }
}

// The clear colour and one triangle of the assembled pair, read back: every
// pixel is the colour a CPU rasteriser of the same triangle predicts (those
// whose centre lies within a hair of an edge are not judged).
TEST_F(D3D12PipelineTest, FirstLightAClearAndOneTriangle)
{
    constexpr uint32_t kSide = 64;
    // 64 pixels of 4 bytes give 256, exactly the row pitch alignment Direct3D 12 demands for
    // texture copies into a buffer. Another side length may need a padded pitch.
    constexpr uint32_t kPitch = kSide * 4;
    const float positions[3][2] = {{-0.8f, -0.7f}, {0.05f, 0.8f}, {0.75f, -0.55f}};
    // The three vertices share one colour, so interpolation cannot change it: 0.2 x 255 = 51 and
    // 0.6 x 255 = 153 are the bytes expected later.
    const float colour[4] = {1.0f, 0.2f, 0.6f, 1.0f};
    std::vector<float> vertices;
    for (const auto& p : positions)
        vertices.insert(vertices.end(), {p[0], p[1], 0.5f, 1.0f, colour[0], colour[1], colour[2], colour[3]});
    D3D12Buffer buffer(m_Core.get(), D3D12Buffer::kVertex);
    buffer.Update(0, 0, vertices.size() * 4, vertices.data());

    // The structures are cleared first, so fields not named below are zero, which also gives the
    // buffer the UNKNOWN format that Direct3D 12 requires.
    D3D12_HEAP_PROPERTIES heap;
    std::memset(&heap, 0, sizeof(heap));
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    D3D12_RESOURCE_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = desc.Height = kSide;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    ID3D12Resource* target = nullptr;
    ASSERT_EQ(m_Device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COMMON,
                                                nullptr, IidOf<ID3D12Resource>(), reinterpret_cast<void**>(&target)),
              S_OK);
    heap.Type = D3D12_HEAP_TYPE_READBACK;
    D3D12_RESOURCE_DESC bufferDesc;
    std::memset(&bufferDesc, 0, sizeof(bufferDesc));
    bufferDesc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    bufferDesc.Width = kPitch * kSide;
    // Direct3D 12 wants a buffer described with height, depth and mip count of one and a row-major
    // layout.
    bufferDesc.Height = bufferDesc.DepthOrArraySize = bufferDesc.MipLevels = 1;
    bufferDesc.SampleDesc.Count = 1;
    bufferDesc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    ID3D12Resource* readback = nullptr;
    ASSERT_EQ(m_Device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &bufferDesc,
                                                D3D12_RESOURCE_STATE_COPY_DEST, nullptr, IidOf<ID3D12Resource>(),
                                                reinterpret_cast<void**>(&readback)),
              S_OK);
    // Tells the state tracking what state the buffer was created in. A resource in a readback heap
    // has to stay in the copy destination state.
    m_Core->SetResourceState(readback, kD3D12StateCopyDest);
    std::unique_ptr<D3D12DescriptorHeapBlock> rtvs(
        D3D12DescriptorHeapBlock::Create(m_Device, 1, D3D12_DESCRIPTOR_HEAP_TYPE_RTV, false));
    ASSERT_NE(rtvs, nullptr);
    m_Device->CreateRenderTargetView(target, nullptr, rtvs->Cpu(0));

    D3D12GraphicsPipelineKey key = TriangleKey();
    // With culling off the test does not depend on which winding counts as front.
    GfxRasterState noCulling;
    noCulling.cullMode = 0;
    key.raster = m_States.CreateRasterState(noCulling);
    ID3D12PipelineState* state = m_Caches->GetGraphicsPipelineState(key);
    ASSERT_NE(state, nullptr);

    D3D12CommandListContext* context = m_Core->CurrentContext();
    ID3D12GraphicsCommandList* list = context->GetCommandList();
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const D3D12_CPU_DESCRIPTOR_HANDLE rtv = rtvs->Cpu(0);
    // The target must be a render target before the clear and the draw, and a copy source before
    // the copy further down; each change is requested just ahead of the commands that need it.
    context->RequireResourceState(target, kD3D12StateRenderTarget);
    list->ClearRenderTargetView(rtv, black, 0, nullptr);
    list->OMSetRenderTargets(1, &rtv, FALSE, nullptr);
    const D3D12_VIEWPORT viewport = {0.0f, 0.0f, float(kSide), float(kSide), 0.0f, 1.0f};
    const D3D12_RECT scissor = {0, 0, LONG(kSide), LONG(kSide)};
    list->RSSetViewports(1, &viewport);
    // Scissoring cannot be turned off in Direct3D 12 and the rectangles start out empty, so
    // without this nothing would be drawn.
    list->RSSetScissorRects(1, &scissor);
    list->SetGraphicsRootSignature(key.rootSignature);
    list->SetPipelineState(state);
    list->IASetPrimitiveTopology(D3D12DrawTopology(key.primitiveType, false));
    context->RequireResourceState(buffer.Resource(), kD3D12StateGenericRead);
    // Three vertices of eight floats: 24 x 4 = 96 bytes with a stride of 32.
    const D3D12_VERTEX_BUFFER_VIEW view = {buffer.Resource()->GetGPUVirtualAddress(), UINT(vertices.size() * 4), 32};
    list->IASetVertexBuffers(0, 1, &view);
    list->DrawInstanced(3, 1, 0, 0);
    context->RequireResourceState(target, kD3D12StateCopySource);
    D3D12_TEXTURE_COPY_LOCATION dst;
    std::memset(&dst, 0, sizeof(dst));
    dst.pResource = readback;
    dst.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    // Describes the rows in the buffer; it must agree with kPitch, as the pixel check below steps
    // through memory with it.
    dst.PlacedFootprint.Footprint = {DXGI_FORMAT_R8G8B8A8_UNORM, kSide, kSide, 1, kPitch};
    D3D12_TEXTURE_COPY_LOCATION src;
    std::memset(&src, 0, sizeof(src));
    src.pResource = target;
    src.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    list->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
    // The recorded copy must have run on the GPU before the buffer is mapped, so this call cannot
    // move below Map.
    m_Core->FinishRendering();

    void* data = nullptr;
    const D3D12_RANGE all = {0, kPitch * kSide};
    ASSERT_EQ(readback->Map(0, &all, &data), S_OK);
    const uint8_t* pixels = static_cast<const uint8_t*>(data);
    // Pixel space: x right, y down, as the viewport maps them.
    float px[3], py[3];
    for (int i = 0; i < 3; ++i)
    {
        // Clip x from -1 to 1 becomes 0 to 64, and y is flipped. The first vertex (-0.8, -0.7)
        // lands at (6.4, 54.4), the others at (33.6, 6.4) and (56, 49.6).
        px[i] = (positions[i][0] + 1.0f) * 0.5f * kSide;
        py[i] = (1.0f - positions[i][1]) * 0.5f * kSide;
    }
    int inside = 0, outside = 0, mismatches = 0;
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
        {
            // Direct3D samples a pixel at its centre, half a pixel from its corner.
            const float cx = x + 0.5f, cy = y + 0.5f;
            float edges[3];
            bool nearEdge = false;
            for (int e = 0; e < 3; ++e)
            {
                const int a = e, b = (e + 1) % 3;
                const float ex = px[b] - px[a], ey = py[b] - py[a];
                // The cross product of the edge with the vector to the pixel centre: its sign
                // tells the side, and divided by the edge length it is the distance in pixels.
                // Centres closer than 0.01 are skipped, where rounding may decide either way.
                edges[e] = (cx - px[a]) * ey - (cy - py[a]) * ex;
                nearEdge = nearEdge || std::fabs(edges[e]) / std::sqrt(ex * ex + ey * ey) < 0.01f;
            }
            if (nearEdge)
                continue;
            // Inside means the same side of all three edges. Accepting both signs makes the check
            // independent of the vertex order.
            const bool in =
                (edges[0] > 0 && edges[1] > 0 && edges[2] > 0) || (edges[0] < 0 && edges[1] < 0 && edges[2] < 0);
            const uint8_t* p = pixels + y * kPitch + x * 4;
            const uint8_t expected[4] = {uint8_t(in ? 255 : 0), uint8_t(in ? 51 : 0), uint8_t(in ? 153 : 0), 255};
            // The increment runs for each wrong pixel, but only the first five are printed, so a
            // blank image does not flood the log.
            if (std::memcmp(p, expected, 4) != 0 && ++mismatches <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(p[0]) << " " << int(p[1]) << " "
                              << int(p[2]) << " " << int(p[3]) << ", expected " << (in ? "the triangle" : "clear");
            (in ? inside : outside)++;
        }
    // An empty range tells Direct3D 12 that the CPU wrote nothing.
    const D3D12_RANGE none = {0, 0};
    readback->Unmap(0, &none);
    EXPECT_EQ(mismatches, 0);
    // The triangle covers about 1125 of the 4096 pixels, so these loose bounds prove that both
    // regions were really compared.
    EXPECT_GT(inside, 800);
    EXPECT_GT(outside, 1500);

    // The tracked states are dropped while the pointers are still valid, before the resources are
    // released.
    m_Core->ForgetResourceState(readback);
    m_Core->ForgetResourceState(target);
    readback->Release();
    target->Release();
}
} // namespace
