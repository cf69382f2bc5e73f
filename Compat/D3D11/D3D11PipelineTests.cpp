// Programs, input layouts, and the pipeline states, root signatures and
// descriptor rings that draws and dispatches use.
#include "Compat/D3D11/D3D11LayerForTests.h"
#include "Compat/D3D11/D3D11Layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace d3d11_layer_tests
{
namespace
{
// A pixel's centre in clip space.
float ClipX(UINT x)
{
    // The half step moves from the pixel's corner to its centre, and being a float it keeps the
    // division from truncating. On a side of 8, column 0 gives 0.5 / 8 * 2 - 1 = -0.875 and column
    // 7 gives 0.875.
    return (x + 0.5f) / kSide * 2.0f - 1.0f;
}
float ClipY(UINT y)
{
    // Rows count downwards while clip space's y points up, hence the subtraction: on a side of 8,
    // row 0 gives 0.875 and row 7 gives -0.875.
    return 1.0f - (y + 0.5f) / kSide * 2.0f;
}

// Two draws go to one target with no clear between them, so the second comparison shows both the
// new triangle and what is left of the first.
TEST_F(D3D11DrawTest, DrawsTrianglesPlainAndIndexedWithABaseVertex)
{
    BindVertexColor();
    const float clear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // Fifths become whole bytes in an 8-bit target (0.2 * 255 = 51, 0.8 * 255 = 204), so the
    // images can be compared exactly, with no tolerance for rounding.
    const float first[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    const float second[4] = {1.0f, 0.0f, 0.6f, 1.0f};
    // With w at 1 the positions are clip space coordinates as they stand, and z at 0.5 lies in the
    // middle of the depth range, away from both clipping planes.
    auto vertex = [](float x, float y, const float* c) { return Vertex{{x, y, 0.5f, 1.0f}, {c[0], c[1], c[2], c[3]}}; };
    // Clockwise on the target (Direct3D 11's front faces): below x + y = 0.1.
    BindVertices({vertex(-1.0f, -1.0f, first), vertex(-1.0f, 1.1f, first), vertex(1.1f, -1.0f, first)});
    m_Context->OMSetRenderTargets(1, &m_Rtv, nullptr);
    m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    m_Context->ClearRenderTargetView(m_Rtv, clear);
    m_Context->Draw(3, 0);
    // For a pixel centre, x + y comes to (column - row) * 2 / kSide, which is 0 along the
    // diagonal. The edge at 0.1 therefore passes between centres on a small target, and the result
    // does not hang on the rasteriser's rule for a centre exactly on an edge. Moving the edge to 0
    // would bring that rule in.
    auto below = [](UINT x, UINT y) { return ClipX(x) + ClipY(y) < 0.1f; };
    EXPECT_EQ(Pixels(), Expect(below, first, clear));

    // Vertices 3..5 through indices 0..2 (from the second index on) and a
    // base vertex of 3: the triangle above x + y = -0.1, over the first.
    BindVertices({vertex(0, 0, clear), vertex(0, 0, clear), vertex(0, 0, clear), vertex(1.0f, 1.0f, second),
                  vertex(1.0f, -1.1f, second), vertex(-1.1f, 1.0f, second)});
    // The leading 7 is a trap: with the base vertex it names vertex 10 of six, so a draw that
    // ignores the start index does not give the expected triangle.
    const uint16_t indices[] = {7, 0, 1, 2};
    ID3D11Buffer* indexBuffer = Buffer(D3D11_BIND_INDEX_BUFFER, indices, sizeof(indices));
    m_Context->IASetIndexBuffer(indexBuffer, DXGI_FORMAT_R16_UINT, 0);
    // Three indices from position 1 with 3 added to each: 0, 1, 2 become vertices 3, 4, 5. If the
    // base vertex were dropped, the draw would use vertices 0 to 2, which share one point and
    // cover nothing.
    m_Context->DrawIndexed(3, 1, 3);
    // The expected image starts as the first draw's and is then painted over, in the order of the
    // draws. Pixels on the diagonal lie in both triangles and must show the second colour, as no
    // depth buffer is bound.
    auto result = Expect(below, first, clear);
    const std::vector<uint8_t> over = Bytes(second);
    for (UINT y = 0; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x)
            if (ClipX(x) + ClipY(y) > -0.1f)
                std::copy(over.begin(), over.end(), result.begin() + (y * kSide + x) * 4);
    EXPECT_EQ(Pixels(), result);
    // The log must be empty as well as the image right: a call that the layer refuses leaves its
    // reason there.
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

// A multisampled texture takes the draw, and its resolve into the ordinary target is what gets
// read back. Pixels that the triangle's edge may cross hold a blend of samples, so they are left
// out of the comparison.
TEST_F(D3D11DrawTest, DrawsIntoAMultisampledTargetAndResolvesIt)
{
    BindVertexColor();
    ID3D11Texture2D* msaa = Keep(Texture(kSide, kSide, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT,
                                         D3D11_BIND_RENDER_TARGET, 0, nullptr, 4));
    ASSERT_NE(msaa, nullptr);
    ID3D11RenderTargetView* view = nullptr;
    ASSERT_EQ(m_Device->CreateRenderTargetView(msaa, nullptr, &view), S_OK) << TakeD3D11DebugLogForTests();
    Keep(view);
    const float clear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float colour[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    auto vertex = [](float x, float y, const float* c) { return Vertex{{x, y, 0.5f, 1.0f}, {c[0], c[1], c[2], c[3]}}; };
    BindVertices({vertex(-1.0f, -1.0f, colour), vertex(-1.0f, 1.1f, colour), vertex(1.1f, -1.0f, colour)});
    m_Context->OMSetRenderTargets(1, &view, nullptr);
    m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    m_Context->ClearRenderTargetView(view, clear);
    m_Context->Draw(3, 0);
    // The resolve turns the four samples of each pixel into one. Where all four agree the colour
    // comes through unchanged, which is what the exact comparison below relies on.
    m_Context->ResolveSubresource(m_Target, 0, msaa, 0, DXGI_FORMAT_R8G8B8A8_UNORM);
    // Pixels wholly on one side of the edge x + y = 0.1 keep their colour.
    const std::vector<uint8_t> pixels = Pixels();
    const std::vector<uint8_t> inside = Bytes(colour), outside = Bytes(clear);
    const float reach = 2.0f / kSide; // a pixel's diagonal half-width in clip units, and some
    for (UINT y = 0; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x)
        {
            // The signed distance from the edge, measured as x + y: negative inside the triangle,
            // positive outside. On a side of 8 the reach is 0.25, so the diagonal (-0.1) and the
            // pixels just right of it (0.15) are skipped, while those just left of it (-0.35) are
            // checked.
            const float d = ClipX(x) + ClipY(y) - 0.1f;
            if (d > -reach && d < reach)
                continue;
            const std::vector<uint8_t> got(pixels.begin() + (y * kSide + x) * 4,
                                           pixels.begin() + (y * kSide + x) * 4 + 4);
            EXPECT_EQ(got, d < 0 ? inside : outside) << x << ", " << y;
        }
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

// The program chunk's bytes of a container.
std::vector<uint8_t> ProgramChunk(const std::vector<uint8_t>& container)
{
    // Copying the four bytes out avoids a misaligned read, since an offset into a byte vector need
    // not suit a uint32_t.
    auto u32 = [&](size_t at)
    {
        uint32_t v;
        std::memcpy(&v, container.data() + at, 4);
        return v;
    };
    // The count of chunks stands at byte 28 and the table of their offsets begins at byte 32, four
    // bytes each. The numbers are used as they are read, so the caller must pass a whole
    // container, as the assembler's output is here.
    for (uint32_t i = 0; i < u32(28); ++i)
    {
        // Each chunk is a four-letter tag, a four-byte length and then its data. The copy starts 8
        // bytes in and takes the length found at 4, leaving the tag and length out. Either of the
        // two tags marks a program.
        const uint32_t at = u32(32 + 4 * i);
        if (std::memcmp(container.data() + at, "SHEX", 4) == 0 || std::memcmp(container.data() + at, "SHDR", 4) == 0)
            return std::vector<uint8_t>(container.begin() + at + 8, container.begin() + at + 8 + u32(at + 4));
    }
    // Empty when no chunk carries a program.
    return {};
}

TEST(D3D11DeclaredSlotsTest, ReadsOnePastTheHighestDeclaredRegisterOfEachKindAndRefusesBrokenStreams)
{
    using d3d11_layer::ProgramSlots;
    // Assembled programs.
    struct Program
    {
        const char* source;
        ProgramSlots expected;
    };
    // The expected values are in the order constants, views, uavs, samplers and firstConstants,
    // each of the first four being the highest register plus one. The first program, for instance,
    // reads cb5, t9 and s3, giving 6, 10, 0 and 4. The fifth value is the size of cb0 in vectors,
    // 0 where cb0 is not declared.
    const Program programs[] = {
        {kHighSlotsPixelProgram, {6, 10, 0, 4}},
        {kDxbcBlitPixelProgram, {0, 1, 0, 1}},
        {kDxbcFullScreenVertexIdProgram, {0, 0, 0, 0}},
        {kDxbcRawTripleComputeProgram, {1, 1, 1, 0, 1}},
        {kDxbcVertexColorMvpVertexProgram, {1, 0, 0, 0, 4}},
    };
    for (const Program& program : programs)
    {
        // The slots are read from the program chunk, not from the container round it, so each
        // program is assembled and then cut out first.
        std::vector<uint8_t> container;
        std::string error;
        ASSERT_TRUE(AssembleDxbc("test", program.source, &container, &error)) << error;
        const std::vector<uint8_t> chunk = ProgramChunk(container);
        ProgramSlots slots;
        ASSERT_TRUE(d3d11_layer::ReadDeclaredSlots(chunk.data(), chunk.size(), &slots)) << program.source;
        EXPECT_EQ(slots.constants, program.expected.constants) << program.source;
        EXPECT_EQ(slots.views, program.expected.views) << program.source;
        EXPECT_EQ(slots.uavs, program.expected.uavs) << program.source;
        EXPECT_EQ(slots.samplers, program.expected.samplers) << program.source;
        EXPECT_EQ(slots.firstConstants, program.expected.firstConstants) << program.source;
    }

    // Hand-made token streams: an opcode (bits 0-10) with its length (bits
    // 24-30), an operand of one or two indices (bits 20-21), its register.
    auto op = [](uint32_t opcode, uint32_t length) { return opcode | length << 24; };
    auto operand = [](uint32_t dimensions) { return dimensions << 20; };
    const uint32_t ps50 = 0x50u, ps51 = 0x51u;
    // The lengths count the opcode token: a constant buffer takes opcode, operand, register and
    // size, while a sampler or a raw UAV takes opcode, operand and register.
    const uint32_t constants3 = op(89, 4), sampler = op(90, 3), resource = op(88, 4), uavRaw = op(157, 3);
    struct Stream
    {
        const char* name;
        std::vector<uint32_t> tokens;
        bool readable;
        ProgramSlots expected;
    };
    // The first stream mixes cb3, s1, t7 and u2, giving 4, 2, 8 and 3. Its custom data block has
    // no length in the opcode token: the next token says 4, counting both of these and the two
    // words after. On the resource, bit 31 announces one more token before the operand, so the
    // register has to be looked for one token further on. A reader that misses either rule takes
    // the wrong tokens for what follows.
    const std::vector<Stream> streams = {
        {"declarations, custom data and an extended opcode",
         {ps50,       0,          constants3, operand(2), 3,          2,          sampler,
          operand(1), 1,          op(53, 0),  4,          0xAAAAAAAA, 0xBBBBBBBB, resource | 0x80000000u,
          0,          operand(1), 7,          uavRaw,     operand(1), 2,          op(62, 1)},
         true,
         {4, 8, 3, 2}},
        {"cb0 with its size", {ps50, 0, constants3, operand(2), 0, 6}, true, {1, 0, 0, 0, 6}},
        {"cb0 without its size", {ps50, 0, op(89, 3), operand(1), 0}, true, {1, 0, 0, 0, UINT_MAX}},
        {"an extended operand putting the register past its instruction",
         {ps50, 0, sampler, operand(1) | 0x80000000u, 0, 5},
         false,
         {}},
        {"an instruction of no length", {ps50, 0, op(62, 0)}, false, {}},
        {"an instruction past the end", {ps50, 0, op(62, 1), constants3, operand(2), 1}, false, {}},
        {"custom data past the end", {ps50, 0, op(53, 0), 40, 0}, false, {}},
        {"a register past 127", {ps50, 0, sampler, operand(1), 200}, false, {}},
        {"an indexed register", {ps50, 0, sampler, operand(1) | 1u << 22, 0}, false, {}},
        {"register spaces", {ps51, 0, sampler, operand(1), 1}, false, {}},
        {"a version token alone", {ps50}, false, {}},
    };
    // Taken by value, because the length token is filled in on the copy.
    for (Stream stream : streams)
    {
        // The second token holds the stream's length in tokens, itself included; the table leaves
        // it 0 to save counting by hand. The stream with a version token alone has no such place
        // to write to.
        if (stream.tokens.size() > 1)
            stream.tokens[1] = uint32_t(stream.tokens.size());
        // The 99s serve both outcomes. A refusal must leave them as they are, and a success must
        // replace them: keeping the larger of the old and new values would leave 99 behind.
        ProgramSlots slots{99, 99, 99, 99};
        const bool read = d3d11_layer::ReadDeclaredSlots(reinterpret_cast<const uint8_t*>(stream.tokens.data()),
                                                         stream.tokens.size() * 4, &slots);
        EXPECT_EQ(read, stream.readable) << stream.name;
        const ProgramSlots want = stream.readable ? stream.expected : ProgramSlots{99, 99, 99, 99};
        EXPECT_EQ(slots.constants, want.constants) << stream.name;
        EXPECT_EQ(slots.views, want.views) << stream.name;
        EXPECT_EQ(slots.uavs, want.uavs) << stream.name;
        EXPECT_EQ(slots.samplers, want.samplers) << stream.name;
        EXPECT_EQ(slots.firstConstants, want.firstConstants) << stream.name;
    }
    // A length token past the bytes given: the walk stops at the bytes.
    const uint32_t longer[] = {ps50, 1000, sampler, operand(1), 2};
    ProgramSlots slots;
    EXPECT_TRUE(d3d11_layer::ReadDeclaredSlots(reinterpret_cast<const uint8_t*>(longer), sizeof(longer), &slots));
    EXPECT_EQ(slots.samplers, 3u);
    // Seven bytes end inside the length token, short of the two tokens a stream starts with, so
    // there is nothing to walk and the read fails.
    EXPECT_FALSE(d3d11_layer::ReadDeclaredSlots(reinterpret_cast<const uint8_t*>(longer), 7, &slots));
}

// Programs of different slots drawn in turn in one list: each draw reads
// its own programs' constants, views and samplers.
TEST_F(D3D11DrawTest, DrawsOfOneListReadTheSlotsEachProgramDeclares)
{
    // The full-screen program, and the same taking its depth and w from cb2.
    ID3D11VertexShader* plain = Vs(Assemble(kDxbcFullScreenVertexIdProgram));
    std::string source = kDxbcFullScreenVertexIdProgram;
    const std::string fixed = "mov o0.zw, l(0.0, 0.0, 0.5, 1.0)";
    // The text is searched for before the replacement, so a change to the shared program's source
    // stops the test here and not in std::string::replace, which throws on npos.
    ASSERT_NE(source.find(fixed), std::string::npos);
    // The mask zw takes the third and fourth letters of the swizzle, so depth comes from the
    // vector's z and w from its w.
    source.replace(source.find(fixed), fixed.size(), "mov o0.zw, cb2[0].xxzw");
    // The declaration must stand before the instructions that use the buffer, so it goes in ahead
    // of dcl_temps. The position is looked up after the first replacement, which may have moved
    // it.
    source.replace(source.find("dcl_temps"), 0, "dcl_constantbuffer cb2[1]\n");
    ID3D11VertexShader* fromConstants = Vs(Assemble(source.c_str()));
    // The same 0.5 and 1 that the plain program has as literals, so both vertex programs should
    // cover the same pixels. If slot 2 read as zeros, w would be 0 and the column would not be
    // filled.
    const float depth[4] = {0.0f, 0.0f, 0.5f, 1.0f};
    ID3D11Buffer* vertexConstants = Buffer(D3D11_BIND_CONSTANT_BUFFER, depth, 16);
    m_Context->VSSetConstantBuffers(2, 1, &vertexConstants);
    ID3D11PixelShader* first = Ps(kConstantColorPixelProgram);
    ID3D11PixelShader* high = Ps(kHighSlotsPixelProgram);
    ID3D11PixelShader* two = Ps(kTwoConstantsPixelProgram);
    m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    SetNoCulling();
    // Fifths again, chosen so that the sums stay within 0 to 1 and differ between programs: a + b
    // is 0.2, 0.4, 0.6, 0.6 and t + b is 0.2, 0.8, 0.2, 1.0. A draw that reads another program's
    // slots shows a wrong colour.
    const float a[4] = {0.2f, 0.0f, 0.4f, 0.2f}, b[4] = {0.0f, 0.4f, 0.2f, 0.4f};
    // The bytes of t below: 51 is 0.2, 102 is 0.4 and 153 is 0.6 of 255.
    const uint8_t texel[4] = {51, 102, 0, 153};
    const float t[4] = {0.2f, 0.4f, 0.0f, 0.6f};
    const D3D11_SUBRESOURCE_DATA data{texel, 4, 0};
    ID3D11Texture2D* texture =
        Keep(Texture(1, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0, &data));
    ID3D11ShaderResourceView* srv = nullptr;
    ASSERT_EQ(m_Device->CreateShaderResourceView(texture, nullptr, &srv), S_OK);
    Keep(srv);
    D3D11_SAMPLER_DESC point{};
    point.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    point.AddressU = point.AddressV = point.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    point.MaxLOD = D3D11_FLOAT32_MAX;
    ID3D11SamplerState* sampler = nullptr;
    ASSERT_EQ(m_Device->CreateSamplerState(&point, &sampler), S_OK);
    Keep(sampler);
    ID3D11Buffer* constantsA = Buffer(D3D11_BIND_CONSTANT_BUFFER, a, 16);
    ID3D11Buffer* constantsB = Buffer(D3D11_BIND_CONSTANT_BUFFER, b, 16);
    ID3D11Buffer* both[2] = {constantsA, constantsB};
    // All the bindings are made once, before the first draw, and stay put. Slots 0 and 1 serve the
    // programs that read a, or a + b; slot 5 with view 9 and sampler 3 serves the one with the
    // high slots, which expects t + b.
    m_Context->PSSetConstantBuffers(0, 2, both);
    m_Context->PSSetConstantBuffers(5, 1, &constantsB);
    m_Context->PSSetShaderResources(9, 1, &srv);
    m_Context->PSSetSamplers(3, 1, &sampler);
    m_Context->OMSetRenderTargets(1, &m_Rtv, nullptr);
    float tb[4], ab[4];
    for (int c = 0; c < 4; ++c)
    {
        tb[c] = t[c] + b[c];
        ab[c] = a[c] + b[c];
    }
    struct Step
    {
        ID3D11VertexShader* vertex;
        ID3D11PixelShader* pixel;
        const float* expected;
    };
    // One column each: back and forth between the programs (the pixel
    // stage's tables at other root parameters after the vertex stage's).
    const Step steps[kSide] = {{plain, first, a}, {plain, high, tb},         {plain, first, a},
                               {plain, two, ab},  {fromConstants, high, tb}, {plain, high, tb},
                               {plain, two, ab},  {fromConstants, two, ab}};
    // Only the programs and the viewport change from draw to draw, with no rebinding of resources.
    // The layer must itself bring the tables into line with what the new pair of programs
    // declares.
    for (UINT x = 0; x < kSide; ++x)
    {
        m_Context->VSSetShader(steps[x].vertex, nullptr, 0);
        m_Context->PSSetShader(steps[x].pixel, nullptr, 0);
        // A viewport one pixel wide squeezes the full-screen triangle into one column, so each
        // draw's result stays visible beside the others.
        const D3D11_VIEWPORT column{float(x), 0, 1, float(kSide), 0, 1};
        m_Context->RSSetViewports(1, &column);
        m_Context->Draw(3, 0);
    }
    const std::vector<uint8_t> pixels = Pixels();
    for (UINT y = 0; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x)
        {
            const std::vector<uint8_t> want = Bytes(steps[x].expected);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), pixels.begin() + (y * kSide + x) * 4))
                << "pixel " << x << ", " << y;
        }
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

// cb0[0] + cb0[last]: a first constant buffer of `vectors` vectors.
std::string SumOfFirstAndLastPixelProgram(int vectors)
{
    // For 5 vectors the program declares cb0[5] and adds cb0[0] and cb0[4]. Reading both ends
    // shows whether the whole declared size arrived, not just its beginning.
    return "ps_5_0\ninput SV_Position 0 v0 xyzw\noutput SV_Target 0 o0 xyzw\ndcl_constantbuffer cb0[" +
           std::to_string(vectors) + "]\ndcl_output o0.xyzw\nadd o0.xyzw, cb0[0].xyzw, cb0[" +
           std::to_string(vectors - 1) + "].xyzw\nret\n";
}

// The first constant buffers of the vertex and pixel stages, small and in
// CPU memory (dynamic) or not (default, too large, past the shared budget,
// shorter than declared, none): each draw of one list reads its own.
TEST_F(D3D11DrawTest, DrawsReadFirstConstantBuffersOfEverySizeAndKind)
{
    // The full-screen program, and the same taking its depth and w from cb0[3].
    ID3D11VertexShader* plain = Vs(Assemble(kDxbcFullScreenVertexIdProgram));
    std::string source = kDxbcFullScreenVertexIdProgram;
    const std::string fixed = "mov o0.zw, l(0.0, 0.0, 0.5, 1.0)";
    ASSERT_NE(source.find(fixed), std::string::npos);
    source.replace(source.find(fixed), fixed.size(), "mov o0.zw, cb0[3].xxzw");
    // Four vectors are declared though one is read, so that the vertex stage takes up 64 bytes of
    // constants.
    source.replace(source.find("dcl_temps"), 0, "dcl_constantbuffer cb0[4]\n");
    ID3D11VertexShader* withConstants = Vs(Assemble(source.c_str()));
    // Twelve zeros fill vectors 0 to 2; vector 3 ends in the depth 0.5 and the w of 1. An upload
    // that stops short, or starts at the wrong vector, gives a w of 0 and an unfilled column.
    const float depth[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 1.0f};
    ID3D11Buffer* vertexConstants = Buffer(D3D11_BIND_CONSTANT_BUFFER, nullptr, 64, D3D11_USAGE_DYNAMIC);
    // The three programs declare 32, 80 and 144 bytes of constants.
    ID3D11PixelShader* two = Ps(SumOfFirstAndLastPixelProgram(2).c_str());
    ID3D11PixelShader* five = Ps(SumOfFirstAndLastPixelProgram(5).c_str());
    ID3D11PixelShader* nine = Ps(SumOfFirstAndLastPixelProgram(9).c_str());
    m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    SetNoCulling();
    // Vectors of fifths: exact in 8 bits.
    float vectors[9][4];
    // Vector 0 is 0, 0.4, 0.2, 0 and vector 1 is 0.2, 0, 0.4, 0.2; the pattern repeats after three
    // vectors. No value passes 0.4, so a sum of two stays within 0.8 and is not clamped.
    for (int v = 0; v < 9; ++v)
        for (int c = 0; c < 4; ++c)
            vectors[v][c] = float((v + c * 2) % 3) * 0.2f;
    // A dynamic buffer takes its contents through a discarding map, which puts them where the CPU
    // wrote them, unlike the initial data that the default buffer gets. The map is checked with
    // EXPECT, as GoogleTest's ASSERT macros return nothing and cannot stand in a lambda that
    // returns a buffer.
    auto dynamic = [&](const void* bytes, UINT size)
    {
        ID3D11Buffer* buffer = Buffer(D3D11_BIND_CONSTANT_BUFFER, nullptr, size, D3D11_USAGE_DYNAMIC);
        D3D11_MAPPED_SUBRESOURCE mapped;
        EXPECT_EQ(m_Context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
        std::memcpy(mapped.pData, bytes, size);
        m_Context->Unmap(buffer, 0);
        return buffer;
    };
    {
        D3D11_MAPPED_SUBRESOURCE mapped;
        ASSERT_EQ(m_Context->Map(vertexConstants, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
        std::memcpy(mapped.pData, depth, sizeof(depth));
        m_Context->Unmap(vertexConstants, 0);
    }
    float firstTwo[2][4], firstFive[5][4], lastOfNine[9][4];
    std::memcpy(firstTwo, vectors, sizeof(firstTwo));
    std::memcpy(firstFive, vectors, sizeof(firstFive));
    std::memcpy(lastOfNine, vectors, sizeof(lastOfNine));
    ID3D11Buffer* dynamicTwo = dynamic(firstTwo, sizeof(firstTwo));
    ID3D11Buffer* dynamicFive = dynamic(firstFive, sizeof(firstFive));
    ID3D11Buffer* dynamicNine = dynamic(lastOfNine, sizeof(lastOfNine));
    // One vector bound to a program that declares two. Direct3D 11 reads constants beyond the
    // buffer as zeros, so the draw must yield vector 0 alone and not whatever lies after it in
    // memory.
    ID3D11Buffer* shortOne = dynamic(firstTwo, 16);
    ID3D11Buffer* defaultTwo = Buffer(D3D11_BIND_CONSTANT_BUFFER, firstTwo, sizeof(firstTwo));
    // Works out the program's sum on the CPU; a negative index adds zero, for a vector that no
    // buffer backs. Vectors 0 and 8, for instance, give 0.4, 0.6, 0.2, 0.4.
    auto sum = [&](int a, int b, float out[4])
    {
        for (int c = 0; c < 4; ++c)
            out[c] = (a >= 0 ? vectors[a][c] : 0.0f) + (b >= 0 ? vectors[b][c] : 0.0f);
    };
    struct Step
    {
        ID3D11VertexShader* vertex;
        ID3D11PixelShader* pixel;
        ID3D11Buffer* constants;
        int first, last; // the vectors summed (-1: zero)
    };
    // The columns vary size and kind separately. Columns 2 and 3 keep the same pixel program and
    // buffer: with the vertex stage's four vectors the two stages declare nine between them,
    // without it five. Columns 0 and 5 differ in the buffer's usage, and the last has no buffer,
    // so its sum is zero.
    const Step steps[kSide] = {
        {plain, two, dynamicTwo, 0, 1},
        {withConstants, two, dynamicTwo, 0, 1},
        {withConstants, five, dynamicFive, 0, 4},
        {plain, five, dynamicFive, 0, 4},
        {plain, two, shortOne, 0, -1},
        {withConstants, two, defaultTwo, 0, 1},
        {withConstants, nine, dynamicNine, 0, 8},
        {plain, two, nullptr, -1, -1},
    };
    // The vertex stage's buffer stays bound through all the steps, those with the plain program
    // included, which does not declare it.
    m_Context->VSSetConstantBuffers(0, 1, &vertexConstants);
    m_Context->OMSetRenderTargets(1, &m_Rtv, nullptr);
    for (UINT x = 0; x < kSide; ++x)
    {
        const Step& step = steps[x];
        m_Context->VSSetShader(step.vertex, nullptr, 0);
        m_Context->PSSetShader(step.pixel, nullptr, 0);
        ID3D11Buffer* constants = step.constants;
        // Bound anew for each draw, a null pointer included: that unbinds the nine-vector buffer
        // of the step before, which must not show through in the last column.
        m_Context->PSSetConstantBuffers(0, 1, &constants);
        const D3D11_VIEWPORT column{float(x), 0, 1, float(kSide), 0, 1};
        m_Context->RSSetViewports(1, &column);
        m_Context->Draw(3, 0);
    }
    const std::vector<uint8_t> pixels = Pixels();
    for (UINT y = 0; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x)
        {
            float expected[4];
            sum(steps[x].first, steps[x].last, expected);
            const std::vector<uint8_t> want = Bytes(expected);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), pixels.begin() + (y * kSide + x) * 4))
                << "pixel " << x << ", " << y;
        }
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

// The path of a textured draw from layout to sampler: the texture coordinates must reach the right
// attribute and the rows must come out the right way up, or the four colours change places.
TEST_F(D3D11DrawTest, SamplesATextureThroughTheBoundSampler)
{
    const std::vector<uint8_t> vs = Assemble(kDxbcBlitVertexProgram);
    // Three floats of position take bytes 0 to 11 and the coordinates start at 12, which makes a
    // vertex 20 bytes, the stride given below.
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    ID3D11InputLayout* layout = nullptr;
    ASSERT_EQ(m_Device->CreateInputLayout(elements, 2, vs.data(), vs.size(), &layout), S_OK);
    Keep(layout);
    m_Context->IASetInputLayout(layout);
    m_Context->VSSetShader(Vs(vs), nullptr, 0);
    m_Context->PSSetShader(Ps(kDxbcBlitPixelProgram), nullptr, 0);
    // A 2 x 2 texture of four colours, sampled at the nearest texel.
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 128};
    // The row pitch is 8: two texels of four bytes.
    const D3D11_SUBRESOURCE_DATA data{texels, 8, 0};
    ID3D11Texture2D* texture =
        Keep(Texture(2, 2, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0, &data));
    ID3D11ShaderResourceView* srv = nullptr;
    ASSERT_EQ(m_Device->CreateShaderResourceView(texture, nullptr, &srv), S_OK);
    Keep(srv);
    D3D11_SAMPLER_DESC point{};
    // Point filtering keeps the four colours unmixed, so the comparison can be exact, and clamping
    // keeps coordinates at the border from wrapping to the far side.
    point.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    point.AddressU = point.AddressV = point.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    point.MaxLOD = D3D11_FLOAT32_MAX;
    ID3D11SamplerState* sampler = nullptr;
    ASSERT_EQ(m_Device->CreateSamplerState(&point, &sampler), S_OK);
    Keep(sampler);
    m_Context->PSSetShaderResources(0, 1, &srv);
    m_Context->PSSetSamplers(0, 1, &sampler);
    // A strip over the whole target, texture coordinates (0, 0) at its top left.
    const float quad[] = {-1, 1, 0, 0, 0, 1, 1, 0, 1, 0, -1, -1, 0, 0, 1, 1, -1, 0, 1, 1};
    ID3D11Buffer* vertices = Buffer(D3D11_BIND_VERTEX_BUFFER, quad, sizeof(quad));
    const UINT stride = 20, offset = 0;
    m_Context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
    // The corners run top left, top right, bottom left, bottom right, so the strip's first
    // triangle is clockwise and faces the front. In another order the default culling could drop
    // it.
    m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    m_Context->OMSetRenderTargets(1, &m_Rtv, nullptr);
    m_Context->Draw(4, 0);
    std::vector<uint8_t> expected;
    for (UINT y = 0; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x)
        {
            // Integer division picks the quadrant, and doubling comes first because y / kSide
            // alone would be 0 for each row. On a side of 8, pixel (5, 2) gives row 4 / 8 = 0 and
            // column 10 / 8 = 1, the second texel.
            const uint8_t* texel = texels + ((y * 2 / kSide) * 2 + x * 2 / kSide) * 4;
            expected.insert(expected.end(), texel, texel + 4);
        }
    EXPECT_EQ(Pixels(), expected);
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

// Depth testing comes first, checked through both the image and occlusion queries, then blending
// on the same target with no depth view bound.
TEST_F(D3D11DrawTest, TestsDepthAndBlendsWithTheBoundStates)
{
    BindVertexColor();
    m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    auto vertex = [](float x, float y, float z, const float* c) {
        return Vertex{{x, y, z, 1.0f}, {c[0], c[1], c[2], c[3]}};
    };
    // Depth: the far triangle over everything fails against 0.5, the near
    // one below x + y = 0.1 passes.
    ID3D11Texture2D* depth = Keep(
        Texture(kSide, kSide, 1, DXGI_FORMAT_D32_FLOAT, D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL, 0, nullptr));
    ID3D11DepthStencilView* dsv = nullptr;
    ASSERT_EQ(m_Device->CreateDepthStencilView(depth, nullptr, &dsv), S_OK);
    Keep(dsv);
    const float clear[4] = {0.0f, 0.0f, 1.0f, 1.0f}, red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    m_Context->ClearRenderTargetView(m_Rtv, clear);
    // Depth starts at 0.5 and not at the usual 1, so that a single value separates the two
    // triangles: 0.7 is not less than it, 0.3 is.
    m_Context->ClearDepthStencilView(dsv, D3D11_CLEAR_DEPTH, 0.5f, 0);
    m_Context->OMSetRenderTargets(1, &m_Rtv, dsv);
    BindVertices({vertex(-1, -1, 0.7f, red), vertex(-1, 3, 0.7f, red), vertex(3, -1, 0.7f, red),
                  vertex(-1, -1, 0.3f, green), vertex(-1, 1.1f, 0.3f, green), vertex(1.1f, -1, 0.3f, green)});
    // An occlusion query round each draw counts the samples that passed.
    D3D11_QUERY_DESC occlusion{D3D11_QUERY_OCCLUSION, 0};
    ID3D11Query* queries[2] = {};
    for (ID3D11Query*& query : queries)
    {
        ASSERT_EQ(m_Device->CreateQuery(&occlusion, &query), S_OK);
        Keep(query);
    }
    for (int i = 0; i < 2; ++i)
    {
        m_Context->Begin(queries[i]);
        m_Context->Draw(3, 3 * i); // the default state: depth test "less", writes on
        m_Context->End(queries[i]);
    }
    auto below = [](UINT x, UINT y) { return ClipX(x) + ClipY(y) < 0.1f; };
    EXPECT_EQ(Pixels(), Expect(below, green, clear));
    // The target has one sample per pixel, so the near triangle's query should equal the number of
    // pixels it covers. On a side of 8 those are the diagonal and all below it: 36.
    UINT64 covered = 0;
    for (UINT y = 0; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x)
            covered += below(x, y) ? 1 : 0;
    for (int i = 0; i < 2; ++i)
    {
        // Starts at 99 so that a query which writes nothing cannot pass for the far triangle's 0.
        UINT64 samples = 99;
        // There is no polling: S_FALSE, for a result not ready yet, would fail here. The queries
        // are read after Pixels has already fetched the image that both draws made.
        EXPECT_EQ(m_Context->GetData(queries[i], &samples, sizeof(samples), 0), S_OK);
        EXPECT_EQ(samples, i == 0 ? 0u : covered) << i;
    }

    // Blend: a quarter of red over blue, the alpha written as it comes.
    m_Context->OMSetRenderTargets(1, &m_Rtv, nullptr);
    m_Context->ClearRenderTargetView(m_Rtv, clear);
    D3D11_BLEND_DESC blend{};
    // Colour is source * alpha + target * (1 - alpha), while the alpha channel uses factors of its
    // own, one and zero, and so takes the source's alpha unmixed.
    blend.RenderTarget[0] = {TRUE,
                             D3D11_BLEND_SRC_ALPHA,
                             D3D11_BLEND_INV_SRC_ALPHA,
                             D3D11_BLEND_OP_ADD,
                             D3D11_BLEND_ONE,
                             D3D11_BLEND_ZERO,
                             D3D11_BLEND_OP_ADD,
                             D3D11_COLOR_WRITE_ENABLE_ALL};
    ID3D11BlendState* state = nullptr;
    ASSERT_EQ(m_Device->CreateBlendState(&blend, &state), S_OK);
    Keep(state);
    m_Context->OMSetBlendState(state, nullptr, 0xFFFFFFFFu);
    const float quarter[4] = {1.0f, 0.0f, 0.0f, 0.25f};
    // These vertices sit at 0.5, which would fail against the depths left from before (0.5 and
    // 0.3). They draw because the target was bound again without its depth view.
    BindVertices({vertex(-1, -1, 0.5f, quarter), vertex(-1, 3, 0.5f, quarter), vertex(3, -1, 0.5f, quarter)});
    m_Context->Draw(3, 0);
    // Red is 0.25 * 1 + 0.75 * 0, blue is 0.25 * 0 + 0.75 * 1, and alpha is 0.25 * 1 + 0.25 * 0
    // from the written source alone.
    const float mixed[4] = {0.25f, 0.0f, 0.75f, 0.25f};
    const std::vector<uint8_t> expected = Expect([](UINT, UINT) { return true; }, mixed, mixed);
    const std::vector<uint8_t> pixels = Pixels();
    ASSERT_EQ(pixels.size(), expected.size());
    // A quarter is no whole byte (63.75 of 255), and blending may round it either way, so a
    // difference of one is let through.
    for (size_t i = 0; i < pixels.size(); ++i)
        EXPECT_LE(std::abs(int(pixels[i]) - int(expected[i])), 1) << i;
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

// One compute program runs twice over the same buffers, first by a direct call and then with its
// group counts read from a buffer. New constants for the second run make sure that its results
// cannot be the first run's left in place.
TEST_F(D3D11DrawTest, DispatchesComputeProgramsDirectlyAndIndirectly)
{
    const std::vector<uint8_t> code = Assemble(kDxbcScaleOffsetComputeProgram);
    ID3D11ComputeShader* program = nullptr;
    ASSERT_EQ(m_Device->CreateComputeShader(code.data(), code.size(), nullptr, &program), S_OK);
    Keep(program);
    const float inputs[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const UINT structured = D3D11_RESOURCE_MISC_BUFFER_STRUCTURED;
    ID3D11Buffer* source = Buffer(D3D11_BIND_SHADER_RESOURCE, inputs, 32, D3D11_USAGE_DEFAULT, structured, 4);
    ID3D11Buffer* output = Buffer(D3D11_BIND_UNORDERED_ACCESS, nullptr, 32, D3D11_USAGE_DEFAULT, structured, 4);
    D3D11_SHADER_RESOURCE_VIEW_DESC srvDesc{};
    srvDesc.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
    srvDesc.Buffer.NumElements = 8;
    ID3D11ShaderResourceView* srv = nullptr;
    ASSERT_EQ(m_Device->CreateShaderResourceView(source, &srvDesc, &srv), S_OK) << TakeD3D11DebugLogForTests();
    Keep(srv);
    D3D11_UNORDERED_ACCESS_VIEW_DESC uavDesc{};
    uavDesc.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
    uavDesc.Buffer.NumElements = 8;
    ID3D11UnorderedAccessView* uav = nullptr;
    ASSERT_EQ(m_Device->CreateUnorderedAccessView(output, &uavDesc, &uav), S_OK) << TakeD3D11DebugLogForTests();
    Keep(uav);
    const float constants[2][4] = {{2.0f, 0.5f, 0, 0}, {-1.0f, 3.0f, 0, 0}};
    ID3D11Buffer* cb = Buffer(D3D11_BIND_CONSTANT_BUFFER, constants[0], 16);
    const UINT groups[3] = {2, 1, 1};
    // The same 2, 1, 1 groups as the direct call, as three 32-bit counts. The buffer needs no bind
    // flag, but without the indirect-arguments flag the dispatch would be refused.
    ID3D11Buffer* args = Buffer(0, groups, 12, D3D11_USAGE_DEFAULT, D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS);
    // The CPU cannot map the default-usage output for reading, so the results go through a staging
    // copy.
    D3D11_BUFFER_DESC stagingDesc{32, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0};
    ID3D11Buffer* staging = nullptr;
    ASSERT_EQ(m_Device->CreateBuffer(&stagingDesc, nullptr, &staging), S_OK);
    Keep(staging);
    m_Context->CSSetShader(program, nullptr, 0);
    m_Context->CSSetShaderResources(0, 1, &srv);
    m_Context->CSSetUnorderedAccessViews(0, 1, &uav, nullptr);
    m_Context->CSSetConstantBuffers(0, 1, &cb);
    for (int run = 0; run < 2; ++run)
    {
        if (run == 0)
            m_Context->Dispatch(2, 1, 1);
        else
        {
            // The update is made between the two dispatches, so the first must keep the old
            // constants and the second must see the new ones.
            m_Context->UpdateSubresource(cb, 0, nullptr, constants[1], 0, 0);
            m_Context->DispatchIndirect(args, 0);
        }
        m_Context->CopyResource(staging, output);
        D3D11_MAPPED_SUBRESOURCE mapped;
        ASSERT_EQ(m_Context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
        const float* got = static_cast<const float*>(mapped.pData);
        // Element 3, whose input is 4, gives 3 * 2 + 4 + 0.5 = 10.5 in the first run and 3 * -1 +
        // 4 + 3 = 4 in the second. These values are exact in a float, so plain equality will do.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(got[i], i * constants[run][0] + inputs[i] + constants[run][1]) << run << " " << i;
        m_Context->Unmap(staging, 0);
    }
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

TEST_F(D3D11DrawTest, DrawsInstancedAndIndirectlyThroughOnePipelineState)
{
    BindVertexColor();
    const float clear[4] = {0.0f, 0.0f, 0.0f, 1.0f}, color[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    auto vertex = [&](float x, float y) {
        return Vertex{{x, y, 0.5f, 1.0f}, {color[0], color[1], color[2], color[3]}};
    };
    BindVertices({vertex(-1.0f, -1.0f), vertex(-1.0f, 1.1f), vertex(1.1f, -1.0f)});
    const uint32_t indices[] = {0, 1, 2};
    m_Context->IASetIndexBuffer(Buffer(D3D11_BIND_INDEX_BUFFER, indices, sizeof(indices)), DXGI_FORMAT_R32_UINT, 0);
    m_Context->OMSetRenderTargets(1, &m_Rtv, nullptr);
    m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    // Arguments: DrawInstanced's four at 0, DrawIndexedInstanced's five at 16.
    const uint32_t arguments[9] = {3, 2, 0, 0, 3, 1, 0, 0, 0};
    ID3D11Buffer* args =
        Buffer(0, arguments, sizeof(arguments), D3D11_USAGE_DEFAULT, D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS);
    auto below = [](UINT x, UINT y) { return ClipX(x) + ClipY(y) < 0.1f; };
    // The counter is compared with its value before the draws, so pipeline states made earlier do
    // not count.
    const int made = GetD3D11PipelineStatesMadeForTests();
    for (int call = 0; call < 5; ++call)
    {
        // Clearing before each call makes the image prove that call's own draw, and not one left
        // from the call before.
        m_Context->ClearRenderTargetView(m_Rtv, clear);
        switch (call)
        {
        case 0:
            // The second instance falls on the same pixels as the first, so the image is the same
            // whether one or two are drawn and one expected image serves for all five calls.
            m_Context->DrawInstanced(3, 2, 0, 0);
            break;
        case 1:
            m_Context->DrawIndexedInstanced(3, 2, 0, 0, 0);
            break;
        case 2:
            m_Context->DrawInstancedIndirect(args, 0);
            break;
        case 3:
            // Byte 16 is the fifth number of the arguments: 3 indices, 1 instance, then zeros for
            // the start index, base vertex and first instance.
            m_Context->DrawIndexedInstancedIndirect(args, 16);
            break;
        default:
            m_Context->DrawIndexed(3, 0, 0);
            break;
        }
        EXPECT_EQ(Pixels(), Expect(below, color, clear)) << call;
    }
    // Every draw had the same programs, layout, states and target.
    EXPECT_EQ(GetD3D11PipelineStatesMadeForTests() - made, 1);
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

// Works from broken input to missing state: damaged containers, layouts that do not fit, a
// container with a signature alone, then draws that each lack one thing more. A refusal must
// return E_INVALIDARG or draw nothing, and name its reason in the log.
TEST_F(D3D11DrawTest, RefusesMalformedProgramsAndLayoutsAndSkipsDrawsWithNothingBound)
{
    const std::vector<uint8_t> vs = Assemble(kDxbcVertexColorVertexProgram);
    ASSERT_GT(vs.size(), 64u);
    auto put = [](std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); };
    uint32_t firstChunk;
    // The first entry of the offset table, used below to find the length field of the first chunk.
    std::memcpy(&firstChunk, &vs[32], 4);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* log;
    };
    std::vector<Case> cases;
    // Twenty bytes end before the 32 bytes of fixed header do, so even the size field at 24 cannot
    // be read.
    cases.push_back({"truncated", std::vector<uint8_t>(vs.begin(), vs.begin() + 20), "not a DXBC container"});
    // Four bytes are missing from the end while the header still states the full size.
    cases.push_back({"short of its size", std::vector<uint8_t>(vs.begin(), vs.end() - 4), "past the bytes given"});
    Case count{"chunk count", vs, "more chunks than"};
    // Times four bytes per table entry, this count is exactly 2^32, which is 0 in 32-bit
    // arithmetic. A bounds check that multiplies in 32 bits would let it through.
    put(count.bytes, 28, 0x40000000u);
    cases.push_back(count);
    Case offset{"chunk offset", vs, "a chunk past the container's end"};
    // Four bytes before the end there is room for a chunk's tag but not for its length.
    put(offset.bytes, 32, uint32_t(vs.size() - 4));
    cases.push_back(offset);
    Case length{"chunk size", vs, "a chunk past the container's end"};
    // Added to the chunk's offset and 8 in 32 bits, this length wraps round to 8 bytes before the
    // chunk, which looks in range. The check has to hold without that sum overflowing.
    put(length.bytes, firstChunk + 4, 0xFFFFFFF0u);
    cases.push_back(length);
    // A whole and valid container, refused because its program belongs to the pixel stage.
    cases.push_back({"pixel program", Assemble(kDxbcVertexColorPixelProgram), "of another stage"});
    for (const Case& c : cases)
    {
        // Starts as a non-null value, so the check for null below shows that a failing call clears
        // the pointer it was given.
        ID3D11VertexShader* shader = reinterpret_cast<ID3D11VertexShader*>(1);
        EXPECT_EQ(m_Device->CreateVertexShader(c.bytes.data(), c.bytes.size(), nullptr, &shader), E_INVALIDARG)
            << c.what;
        EXPECT_EQ(shader, nullptr) << c.what;
        EXPECT_NE(TakeD3D11DebugLogForTests().find(c.log), std::string::npos) << c.what;
        ID3D11InputLayout* layout = nullptr;
        const D3D11_INPUT_ELEMENT_DESC one = {
            "POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
        EXPECT_EQ(m_Device->CreateInputLayout(&one, 1, c.bytes.data(), c.bytes.size(), &layout), E_INVALIDARG);
        // Emptied so that the next case finds its own message: two cases look for the same text,
        // and one left over would satisfy the second.
        TakeD3D11DebugLogForTests();
    }
    ID3D11VertexShader* none = nullptr;
    EXPECT_EQ(m_Device->CreateVertexShader(nullptr, 100, nullptr, &none), E_INVALIDARG);

    // Layouts that do not feed the program, or are not layouts.
    const D3D11_INPUT_ELEMENT_DESC position = {
        "POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
    // In lower case on purpose: the program's input is COLOR, and the last layout below must match
    // it all the same.
    const D3D11_INPUT_ELEMENT_DESC color = {
        "color", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0};
    // Each copy spoils one field of a valid element, so a refusal can come from that field alone.
    // A per-vertex element must have a step rate of 0.
    D3D11_INPUT_ELEMENT_DESC typeless = color, stepped = color, nameless = color;
    typeless.Format = DXGI_FORMAT_R32G32B32A32_TYPELESS;
    stepped.InstanceDataStepRate = 1;
    nameless.SemanticName = nullptr;
    struct LayoutCase
    {
        std::vector<D3D11_INPUT_ELEMENT_DESC> elements;
        const char* log;
    } layouts[] = {
        {{position}, "reads COLOR0, which no element gives"},
        {{position, position, color}, "the same semantic twice"},
        {{position, typeless}, "unknown or typeless format"},
        {{position, nameless}, "without a name"},
        {{position, stepped}, "a per-vertex element with an instance step rate"},
    };
    for (const LayoutCase& c : layouts)
    {
        ID3D11InputLayout* layout = nullptr;
        EXPECT_EQ(
            m_Device->CreateInputLayout(c.elements.data(), UINT(c.elements.size()), vs.data(), vs.size(), &layout),
            E_INVALIDARG)
            << c.log;
        EXPECT_NE(TakeD3D11DebugLogForTests().find(c.log), std::string::npos) << c.log;
    }
    // Semantic names compare without case.
    const D3D11_INPUT_ELEMENT_DESC both[] = {position, color};
    ID3D11InputLayout* layout = nullptr;
    EXPECT_EQ(m_Device->CreateInputLayout(both, 2, vs.data(), vs.size(), &layout), S_OK);
    Keep(layout);
    // The program's input signature kept on its own, as a back-end keeps
    // it for its layouts: enough for a layout, not for a program.
    {
        std::vector<uint8_t> signature;
        uint32_t chunks;
        std::memcpy(&chunks, &vs[28], 4);
        // Walks the chunk table and stops at the first input signature, copying it with the 8
        // bytes of tag and length in front, as a container holds it.
        for (uint32_t i = 0; i < chunks && signature.empty(); ++i)
        {
            uint32_t at, length;
            std::memcpy(&at, &vs[32 + 4 * i], 4);
            std::memcpy(&length, &vs[at + 4], 4);
            if (std::memcmp(&vs[at], "ISGN", 4) == 0)
                signature.assign(vs.begin() + at, vs.begin() + at + 8 + length);
        }
        ASSERT_FALSE(signature.empty());
        std::vector<uint8_t> alone(36, 0);
        std::memcpy(alone.data(), "DXBC", 4);
        // Written from byte 20 on: a 1, the total size at 24, one chunk at 28 and its offset at
        // 32. That table entry ends the header at byte 36, where the signature is then appended.
        const uint32_t header[] = {1, uint32_t(36 + signature.size()), 1, 36};
        std::memcpy(&alone[20], header, sizeof(header));
        alone.insert(alone.end(), signature.begin(), signature.end());
        ID3D11InputLayout* fromSignature = nullptr;
        EXPECT_EQ(m_Device->CreateInputLayout(both, 2, alone.data(), alone.size(), &fromSignature), S_OK);
        Keep(fromSignature);
        ID3D11VertexShader* shader = nullptr;
        EXPECT_EQ(m_Device->CreateVertexShader(alone.data(), alone.size(), nullptr, &shader), E_INVALIDARG);
        EXPECT_NE(TakeD3D11DebugLogForTests().find("no program chunk"), std::string::npos);
    }

    // Draws and dispatches missing what they need record nothing and say why.
    const float clear[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    m_Context->ClearRenderTargetView(m_Rtv, clear);
    m_Context->OMSetRenderTargets(1, &m_Rtv, nullptr);
    // From here each call supplies what the one before lacked, so the order follows the layer's
    // checks: vertex program, topology, input layout, then index buffer. Binding something earlier
    // would change which message comes first.
    m_Context->Draw(3, 0);
    EXPECT_NE(TakeD3D11DebugLogForTests().find("Draw: no vertex program bound"), std::string::npos);
    m_Context->VSSetShader(Vs(vs), nullptr, 0);
    m_Context->Draw(3, 0);
    EXPECT_NE(TakeD3D11DebugLogForTests().find("Draw: no primitive topology set"), std::string::npos);
    m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    m_Context->Draw(3, 0);
    EXPECT_NE(TakeD3D11DebugLogForTests().find("no input layout is bound"), std::string::npos);
    m_Context->IASetInputLayout(layout);
    m_Context->DrawIndexed(3, 0, 0);
    EXPECT_NE(TakeD3D11DebugLogForTests().find("DrawIndexed: no index buffer"), std::string::npos);
    // The topology alone asks for tessellation; with no hull or domain program bound, the draw
    // must be turned down.
    m_Context->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST);
    m_Context->Draw(3, 0);
    EXPECT_NE(TakeD3D11DebugLogForTests().find("patches need a hull and a domain program"), std::string::npos);
    const uint32_t arguments[4] = {3, 1, 0, 0};
    // An ordinary vertex buffer with well-formed arguments in it, so what is missing is the flag
    // that allows indirect use. The log is read once for both calls.
    ID3D11Buffer* plain = Buffer(D3D11_BIND_VERTEX_BUFFER, arguments, sizeof(arguments));
    m_Context->DrawInstancedIndirect(plain, 0);
    m_Context->DispatchIndirect(plain, 8);
    EXPECT_NE(TakeD3D11DebugLogForTests().find("no buffer of indirect arguments"), std::string::npos);
    m_Context->Dispatch(1, 1, 1);
    EXPECT_NE(TakeD3D11DebugLogForTests().find("Dispatch: no compute program bound"), std::string::npos);
    m_Context->DrawAuto();
    EXPECT_NE(TakeD3D11DebugLogForTests().find("DrawAuto: stream output is not offered"), std::string::npos);
    // Vertices read from no buffer are zeros in Direct3D 11; here nothing
    // was drawn at all, and the target keeps its clear.
    EXPECT_EQ(Pixels(), Expect([](UINT, UINT) { return true; }, clear, clear));
    // Non-null again, to see it cleared. The bytes are a good vertex program, and what the call
    // lacks is any declaration of what to capture.
    ID3D11GeometryShader* streamOut = reinterpret_cast<ID3D11GeometryShader*>(1);
    EXPECT_EQ(m_Device->CreateGeometryShaderWithStreamOutput(vs.data(), vs.size(), nullptr, 0, nullptr, 0, 0, nullptr,
                                                             &streamOut),
              E_INVALIDARG);
    EXPECT_EQ(streamOut, nullptr);
    // Declarations past four components or four slots, strides not of whole floats.
    struct StreamCase
    {
        // The cases in turn: components 2 to 4 of a four-component register (2 + 3 = 5), output
        // slot 4 where 0 to 3 exist, stream 4 where 0 to 3 exist, and a stride of 6 bytes, which
        // is one and a half floats.
        D3D11_SO_DECLARATION_ENTRY entry;
        UINT stride;
    } streams[] = {{{0, "POSITION", 0, 2, 3, 0}, 12},
                   {{0, "POSITION", 0, 0, 3, 4}, 12},
                   {{4, "POSITION", 0, 0, 3, 0}, 12},
                   {{0, "POSITION", 0, 0, 3, 0}, 6}};
    for (const StreamCase& c : streams)
        EXPECT_EQ(m_Device->CreateGeometryShaderWithStreamOutput(vs.data(), vs.size(), &c.entry, 1, &c.stride, 1,
                                                                 D3D11_SO_NO_RASTERIZED_STREAM, nullptr, &streamOut),
                  E_INVALIDARG)
            << c.stride;
    TakeD3D11DebugLogForTests();
}

// Captured, not rasterised: POSITION (three floats) out as 2 x POSITION + 1.
const char* const kCaptureVertexProgram = R"(vs_5_0
input POSITION 0 v0 xyz
output POSITION 0 o0 xyz
dcl_input v0.xyz
dcl_output o0.xyz
mad o0.xyz, v0.xyzx, l(2.0, 2.0, 2.0, 2.0), l(1.0, 1.0, 1.0, 1.0)
ret
)";

// Vertex output is captured into a buffer with nothing rasterised, then copied back and compared.
// A second draw checks that capture can go on from where the first one stopped.
TEST_F(D3D11DrawTest, StreamsAVertexProgramsOutputIntoABuffer)
{
    const std::vector<uint8_t> vs = Assemble(kCaptureVertexProgram);
    // Three components of POSITION, starting at the first, go to output slot 0: 12 bytes per
    // vertex, the stride below, which also serves for the input buffer.
    const D3D11_SO_DECLARATION_ENTRY entry = {0, "POSITION", 0, 0, 3, 0};
    const UINT stride = 12;
    ID3D11GeometryShader* capture = nullptr;
    // The object is made from the vertex program's own bytes, as there is no geometry program: it
    // carries the capture declaration while the vertex program supplies the values.
    ASSERT_EQ(m_Device->CreateGeometryShaderWithStreamOutput(vs.data(), vs.size(), &entry, 1, &stride, 1,
                                                             D3D11_SO_NO_RASTERIZED_STREAM, nullptr, &capture),
              S_OK)
        << TakeD3D11DebugLogForTests();
    Keep(capture);
    const D3D11_INPUT_ELEMENT_DESC position = {
        "POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
    ID3D11InputLayout* layout = nullptr;
    ASSERT_EQ(m_Device->CreateInputLayout(&position, 1, vs.data(), vs.size(), &layout), S_OK);
    Keep(layout);
    const float points[12] = {0, 1, 2, 3, 4, 5, -1, -2, -3, 0.5f, 0.25f, 0.125f};
    ID3D11Buffer* vertices = Buffer(D3D11_BIND_VERTEX_BUFFER, points, sizeof(points));
    // Room for two draws: four points of 12 bytes each time, 96 bytes in all.
    ID3D11Buffer* target = Buffer(D3D11_BIND_STREAM_OUTPUT, nullptr, 2 * sizeof(points));
    const UINT offset = 0;
    m_Context->IASetInputLayout(layout);
    m_Context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
    // As points, each vertex is a primitive of its own, so four vertices give four captured
    // vertices in the same order. A triangle topology would write whole triangles.
    m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
    m_Context->VSSetShader(Vs(vs), nullptr, 0);
    m_Context->GSSetShader(capture, nullptr, 0);
    // Nothing is rasterised, so no pixel program is needed.
    m_Context->PSSetShader(nullptr, nullptr, 0);
    // Twice: the second draw appends (offset -1) after the first's four.
    const UINT offsets[2] = {0, UINT(-1)};
    for (UINT offsetValue : offsets)
    {
        m_Context->SOSetTargets(1, &target, &offsetValue);
        m_Context->Draw(4, 0);
    }
    // The buffer is released as a target before it becomes the source of the copy.
    m_Context->SOSetTargets(0, nullptr, nullptr);
    D3D11_BUFFER_DESC stagingDesc{2 * sizeof(points), D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0};
    ID3D11Buffer* staging = nullptr;
    ASSERT_EQ(m_Device->CreateBuffer(&stagingDesc, nullptr, &staging), S_OK);
    Keep(staging);
    m_Context->CopyResource(staging, target);
    D3D11_MAPPED_SUBRESOURCE mapped;
    ASSERT_EQ(m_Context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    const float* got = static_cast<const float*>(mapped.pData);
    // The two draws give the same twelve floats, so the index wraps at 12: element 13, the second
    // draw's points[1] = 1, must be 3. Without the append the second half would not hold these
    // values.
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(got[i], 2 * points[i % 12] + 1) << i;
    m_Context->Unmap(staging, 0);
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

TEST_F(D3D11DrawTest, KeepsDrawingWhenTheShaderVisibleDescriptorRingsWrap)
{
    BindFullScreen(kConstantColorPixelProgram);
    m_Context->OMSetRenderTargets(1, &m_Rtv, nullptr);
    const float colors[2][4] = {{1.0f, 0.0f, 0.2f, 1.0f}, {0.0f, 0.6f, 1.0f, 0.4f}};
    ID3D11Buffer* constants[2] = {Buffer(D3D11_BIND_CONSTANT_BUFFER, colors[0], 16),
                                  Buffer(D3D11_BIND_CONSTANT_BUFFER, colors[1], 16)};
    // Each draw rewrites the pixel stage's tables (54 views, 16 samplers):
    // 1300 draws pass the end of the 65536-view ring once and of the
    // 2048-sampler ring ten times.
    for (int i = 0; i < 1300; ++i)
    {
        // Changing the buffer on each draw is what forces fresh descriptors; with the same binding
        // kept, the rings need not move on.
        m_Context->PSSetConstantBuffers(0, 1, &constants[i % 2]);
        // Even draws fill the left half and odd ones the right, each half with its own colour.
        const D3D11_VIEWPORT viewport{(i % 2) * kSide / 2.0f, 0, kSide / 2.0f, float(kSide), 0, 1};
        m_Context->RSSetViewports(1, &viewport);
        m_Context->Draw(3, 0);
    }
    // What stays visible is the last draw of each half, 1298 and 1299, both made after the view
    // ring wrapped (1213 draws of 54 fit into 65536). A table overwritten while still in use, or
    // read at its place from before the wrap, would put the wrong colour in a half.
    EXPECT_EQ(Pixels(), Expect([](UINT x, UINT) { return x < kSide / 2; }, colors[0], colors[1]));
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}
} // namespace
} // namespace d3d11_layer_tests
