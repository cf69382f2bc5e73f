/*
 * Checks the shader state and texture bindings against a recording sink, and program creation
 * against a real device. The first two tests pass a null device, so no shader is set and only the
 * constants, textures and sampler calls that reach the sink are observed. They build small value
 * streams by hand, run SetShaders, and in the matrix test BeforeDrawCall, then compare the
 * recorded registers or sampler stages. The last test uses the device fixture to create a program
 * from tokens that the device rejects.
 */
#include "Runtime/GfxDevice/D3D/D3D9/D3D9ShaderPrograms.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9DeviceFixtureForTests.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace
{
// Implements both sink interfaces, so one object is passed for constants and for samplers. It
// keeps the latest four floats per stage and register, and the order in which sampler stages were
// bound.
struct Sink : D3D9ConstantSink, D3D9SamplerSink
{
    void SetFloats(int stage, UINT first, const float* values, UINT count) override
    {
        // Each register takes four floats: first 8 with count 3 fills registers 8, 9 and 10 from
        // values 0-3, 4-7 and 8-11.
        for (UINT r = 0; r < count; ++r)
            registers[stage][first + r] = std::vector<float>(values + r * 4, values + r * 4 + 4);
        // Counts calls, not registers, so that the test can see how registers are grouped into
        // runs.
        ++floatCalls;
    }
    void SetInts(int, UINT, const int*) override {}
    void SetBool(int, UINT, BOOL) override {}
    void SetTexture(DWORD stage, IDirect3DBaseTexture9*) override { textures.push_back(stage); }
    void SetSamplerState(DWORD, DWORD, DWORD) override {}
    std::map<int, std::map<UINT, std::vector<float>>> registers;
    int floatCalls = 0;
    std::vector<DWORD> textures;
};

// Lets the tests write matrices row by row while storage is column-major: rows[0][3], the x
// translation, lands in m_Data[12].
Matrix4x4f Matrix(const float (&rows)[4][4])
{
    Matrix4x4f m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.m_Data[r + c * 4] = rows[r][c];
    return m;
}

std::vector<float> Row(const Matrix4x4f& m, int r)
{
    return {m.Get(r, 0), m.Get(r, 1), m.Get(r, 2), m.Get(r, 3)};
}

// The stream of a program without values: the ending -1 and a texture section.
std::vector<uint8_t> Stream(const std::vector<GfxTextureBinding>& textures)
{
    // Four bytes for the end marker, four for the texture count, then the bindings packed one
    // after another.
    std::vector<uint8_t> out(8 + textures.size() * sizeof(GfxTextureBinding));
    const int32_t end = -1;
    const int32_t count = int32_t(textures.size());
    std::memcpy(out.data(), &end, 4);
    std::memcpy(out.data() + 4, &count, 4);
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (!textures.empty())
        std::memcpy(out.data() + 8, textures.data(), textures.size() * sizeof(GfxTextureBinding));
    return out;
}

// Uses two vertex matrices of four rows, one of three rows, and one pixel matrix, so that row
// counts, both layouts and both stages are covered together.
TEST(D3D9ShaderProgramsTest, BuiltInMatricesAreComputedOnlyWhenAProgramReadsThem)
{
    GpuProgramD3D9 vertex(kD3D9ProgramTypeVertex30, 1);
    GpuProgramD3D9 pixel(kD3D9ProgramTypePixel30, 2);
    GpuProgramParameters none;
    GpuProgramParameters vertexParams;
    vertexParams.AddMatrixParam("glstate_matrix_mvp", 0, kShaderParamFloat, 4, 4, -1, nullptr);
    // Three rows from register 8 take 8 to 10 and leave a gap at 11 before the next matrix, which
    // keeps the two in separate runs.
    vertexParams.AddMatrixParam("_World2Object", 8, kShaderParamFloat, 3, 4, -1, nullptr);
    vertexParams.AddMatrixParam("glstate_matrix_transpose_modelview0", 12, kShaderParamFloat, 4, 4, -1, nullptr);
    GpuProgramParameters pixelParams;
    pixelParams.AddMatrixParam("_Object2World", 4, kShaderParamFloat, 4, 4, -1, nullptr);
    const std::vector<uint8_t> stream = Stream({});
    Sink sink;
    D3D9TextureBindings bindings;
    D3D9ShaderState state;

    // Programs that read no built-in: none computed, nothing sent.
    state.SetShaders(nullptr, {&vertex, &none, stream.data(), stream.size()},
                     {&pixel, &none, stream.data(), stream.size()}, sink, bindings, sink, false, true);
    // Scale 2 with translation (1, 2, 3). The view moves z by -5, so the model-view's z
    // translation is 3 - 5 = -2.
    const Matrix4x4f world = Matrix({{2, 0, 0, 1}, {0, 2, 0, 2}, {0, 0, 2, 3}, {0, 0, 0, 1}});
    const Matrix4x4f view = Matrix({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -5}, {0, 0, 0, 1}});
    // The unequal rows expose a wrong multiplication order or layout: row 1 of the full product is
    // 3 * (0, 2, 0, 2) = (0, 6, 0, 6), and row 3 copies the model-view's z row, (0, 0, 2, -2).
    const Matrix4x4f projection = Matrix({{1, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}});
    state.BeforeDrawCall(world, view, projection, sink);
    EXPECT_EQ(state.GetComputedMatrixCount(), 0);
    EXPECT_EQ(sink.floatCalls, 0);

    state.SetShaders(nullptr, {&vertex, &vertexParams, stream.data(), stream.size()},
                     {&pixel, &pixelParams, stream.data(), stream.size()}, sink, bindings, sink, false, true);
    state.BeforeDrawCall(world, view, projection, sink);
    // Three matrices for the vertex program and one for the pixel program; the other two of the
    // six are read by neither.
    EXPECT_EQ(state.GetComputedMatrixCount(), 4);
    const Matrix4x4f modelView = view * world;
    const Matrix4x4f mvp = projection * modelView;
    Matrix4x4f worldToObject;
    Matrix4x4f::Invert_General3D(world, worldToObject);
    for (int r = 0; r < 4; ++r)
    {
        EXPECT_EQ(sink.registers[1][UINT(r)], Row(mvp, r)) << r;
        EXPECT_EQ(sink.registers[2][UINT(4 + r)], Row(world, r)) << r;
        // The transposed model-view goes in as stored: register r is column r.
        EXPECT_EQ(sink.registers[1][UINT(12 + r)], (std::vector<float>{modelView.Get(0, r), modelView.Get(1, r),
                                                                       modelView.Get(2, r), modelView.Get(3, r)}))
            << r;
    }
    // Three rows of world-to-object, nothing at register 11.
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(sink.registers[1][UINT(8 + r)], Row(worldToObject, r)) << r;
    // Uses count() because operator[] would insert the register it is looking for.
    EXPECT_EQ(sink.registers[1].count(11), 0u);
    // Runs of several rows go out every draw (only single registers are
    // compared), one call per run.
    const int calls = sink.floatCalls;
    // Vertex runs 0-3, 8-10 and 12-15, plus pixel run 4-7.
    EXPECT_EQ(calls, 4);
    state.BeforeDrawCall(world, view, projection, sink);
    EXPECT_EQ(sink.floatCalls, 2 * calls);
    // Invalidation forgets what every register holds.
    EXPECT_EQ(state.GetCache(1).GetState(0), ShaderConstantCacheD3D9::kUploaded);
    // Only the knowledge of shaders and registers goes; the programs stay bound, which is why
    // stage 1 is still active below.
    state.Invalidate();
    EXPECT_EQ(state.GetCache(1).GetState(0), ShaderConstantCacheD3D9::kUnknown);
    EXPECT_EQ(state.GetCache(2).GetState(4), ShaderConstantCacheD3D9::kUnknown);

    // A destroyed program leaves its stage.
    EXPECT_TRUE(state.IsShaderActive(1));
    // Only the matching stage is emptied; the pixel program stays active.
    state.Forget(&vertex);
    EXPECT_FALSE(state.IsShaderActive(1));
    EXPECT_TRUE(state.IsShaderActive(2));
}

TEST(D3D9ShaderProgramsTest, VertexProgramsBindTexturesOnlyWithVertexTextureFetch)
{
    // The map must exist before UpdateTexture registers texture 21, since SetTextures finds
    // records through it.
    CreateTextureIdMap();
    TextureRecordPoolD3D9 pool;
    TextureRecordD3D9* record = pool.Allocate();
    // An arbitrary non-null address will do, because the sink records the stage and ignores the
    // texture pointer.
    record->texture = reinterpret_cast<IDirect3DBaseTexture9*>(&pool);
    TextureIdMap::UpdateTexture(21, record);
    GpuProgramD3D9 vertex(kD3D9ProgramTypeVertex30, 1);
    GpuProgramD3D9 pixel(kD3D9ProgramTypePixel30, 2);
    GpuProgramParameters params;
    const std::vector<uint8_t> stream = Stream({{1, 1, 21}});
    // Sink, bindings and state are new in each pass; with shared bindings, texture 21 would
    // already be cached on the pixel sampler and the second pass would not send it.
    for (const bool fetch : {false, true})
    {
        Sink sink;
        D3D9TextureBindings bindings;
        D3D9ShaderState state;
        state.SetShaders(nullptr, {&vertex, &params, stream.data(), stream.size()},
                         {&pixel, &params, stream.data(), stream.size()}, sink, bindings, sink, false, fetch);
        // The pixel sampler always; vertex sampler 1 (stage 258) only with fetch.
        std::vector<DWORD> expected = {1};
        // Vertex unit 1 maps to 257 + 1 = 258 and comes first because SetShaders applies the
        // vertex program before the pixel program.
        if (fetch)
            expected.insert(expected.begin(), 258);
        EXPECT_EQ(sink.textures, expected) << fetch;
    }
    // A texture section that runs past the stream is refused.
    std::vector<uint8_t> cut = stream;
    // The count still promises one binding, but its last two bytes are gone.
    cut.resize(cut.size() - 2);
    Sink sink;
    D3D9TextureBindings bindings;
    ShaderConstantCacheD3D9 cache;
    EXPECT_EQ(pixel.ApplyGpuProgram(params, cut.data(), cut.size(), cache, sink, bindings, sink, false, true), nullptr);
    EXPECT_TRUE(sink.textures.empty());
    // On success the result points just past the consumed stream, here its very end.
    EXPECT_EQ(pixel.ApplyGpuProgram(params, stream.data(), stream.size(), cache, sink, bindings, sink, false, true),
              stream.data() + stream.size());
    DestroyTextureIdMap();
}
} // namespace

namespace
{
using D3D9ShaderProgramsDeviceTest = D3D9BackEndDeviceTest;

// Creation still returns an object when the device refuses the code; the failure shows as an
// unsupported program with a null shader and a logged message.
TEST_F(D3D9ShaderProgramsDeviceTest, AStreamTheDeviceRefusesLeavesTheProgramUnsupported)
{
    // vs_3_0 with an opcode no shader model 3 program has (length 0), then the end token.
    const uint32_t tokens[] = {0xFFFE0300u, 0x00007FF0u, 0x0000FFFFu};
    GpuProgramD3D9* program = CreateGpuProgramD3D9(kD3D9ProgramTypeVertex30, reinterpret_cast<const uint8_t*>(tokens),
                                                   sizeof(tokens), 30, m_Device);
    // Fatal on failure, since the following checks dereference the pointer.
    ASSERT_NE(program, nullptr);
    EXPECT_FALSE(program->IsSupported());
    EXPECT_EQ(program->GetVertexShader(), nullptr);
    EXPECT_FALSE(TakeD3D9DebugLogForTests().empty());
    QUELT_DELETE(program, kMemGfxDevice);
}
} // namespace
