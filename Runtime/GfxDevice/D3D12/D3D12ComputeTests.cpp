/*
 * Runs compute work on a test device and compares what lands in buffers and textures with values
 * worked out on the CPU. The dispatch tests follow one path: create the program and buffers,
 * update constants and resources, dispatch, then read back. Others check the binding tables and
 * root signature key that those updates leave behind, random writes from pixel programs, and
 * counter copies. The skinning tests compare the program table, the vertex input arrays and the
 * skinned vertices with the assembler and the CPU skinning. Bindings are device state that lasts
 * between calls, so the order of updates matters throughout.
 */
#include "Runtime/GfxDevice/D3D12/D3D12GfxDevice.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ComputeProgramResources.h"
#include "Runtime/GfxDevice/D3D12/D3D12Buffer.h"
#include "Runtime/GfxDevice/D3D12/D3D12GpuProgram.h"
#include "Runtime/GfxDevice/D3D12/D3D12GfxDeviceFixtureForTests.h"
#include "Runtime/GfxDevice/D3D12/D3D12TestDevice.h"
#include "Runtime/GfxDevice/D3D12/D3D12TestReadback.h"
#include "Runtime/GfxDevice/D3D12/D3D12VertexDeclaration.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/GfxDevice/GraphicsCapsForTests.h"
#include "Runtime/Meshes/Skinning.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tools/DxbcAssembler/DxbcAssembler.h"
#include "Tools/DxbcAssembler/DxbcPrograms.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace d3d12_compute_tests
{
// Fails the test through EXPECT and not ASSERT, because a function that returns a value cannot use
// ASSERT. After an error the test goes on with whatever the container holds.
std::vector<uint8_t> Assemble(const char* name, const std::string& source)
{
    std::vector<uint8_t> container;
    std::string error;
    EXPECT_TRUE(AssembleDxbc(name, source, &container, &error)) << error;
    return container;
}

// The tolerance grows with the expected value but never drops below 1e-4: 200 allows 0.02, while
// 0.5 allows 0.0001. The size check ends this helper on a mismatch, before the loop indexes both
// vectors, but it does not end the test that called it.
void ExpectNear(const std::vector<float>& got, const std::vector<float>& expected, const char* what)
{
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-4f * std::max(1.0f, std::fabs(expected[i]))) << what << " float " << i;
}

// Device fixture that keeps the surfaces, programs and vertex buffers its tests make, so that they
// go at the end even when an ASSERT leaves a test early. Compute buffers, compute programs and
// textures are not tracked here; tests that want them gone sooner destroy them themselves.
class D3D12ComputeTest : public D3D12GfxDeviceTest
{
protected:
    void SetCapsBeforeTheDevice() override
    {
        m_Caps->hasRenderToTexture = true;
        for (bool& supported : m_Caps->supportsRenderTextureFormat)
            supported = true;
    }
    void TearDown() override
    {
        // TearDown also runs after a failed setup, when there may be no device to destroy anything
        // with.
        if (m_Gfx != nullptr)
        {
            for (RenderSurfaceHandle& surface : m_Surfaces)
                m_Gfx->DestroyRenderSurface(surface);
            for (GpuProgram* program : m_Programs)
                m_Gfx->DestroyGpuProgram(program);
            for (GfxBuffer* buffer : m_Buffers)
                m_Gfx->DeleteBuffer(buffer);
        }
        // The base class goes last, since the resources above are destroyed through the device it
        // provides.
        D3D12GfxDeviceTest::TearDown();
    }

    // A program with the prefix of its view, constant buffer, sampler and
    // other counts.
    GpuProgram* MakeProgram(int type, const char* source, uint8_t randomWrites)
    {
        const std::vector<uint8_t> container = Assemble("program", source);
        // Five count bytes come before the program container. Only the fifth, the random-write
        // count, varies between callers: the pixel program that writes slot 1 passes 2, one more
        // than its highest slot.
        std::vector<uint8_t> blob = {1, 0, 0, 0, randomWrites};
        blob.insert(blob.end(), container.begin(), container.end());
        CreateGpuProgramOutput output;
        // The blob is binary and holds zero bytes from its prefix on, so its length has to be
        // passed along and cannot be found as that of a string.
        output.sourceLength = blob.size();
        m_Programs.push_back(m_Gfx->CreateGpuProgram(type, reinterpret_cast<const char*>(blob.data()), output));
        return m_Programs.back();
    }

    // With bytes, the buffer takes their size and content and the size argument is ignored;
    // without bytes, it is made with the given size and no initial data. The skinning tests use
    // usage 3 for destinations and usage 0 for sources.
    GfxBuffer* Buffer(int usage, const std::vector<uint8_t>& bytes, size_t size = 0)
    {
        m_Buffers.push_back(m_Gfx->CreateVertexBuffer());
        m_Gfx->UpdateBuffer(m_Buffers.back(), usage, 0, bytes.empty() ? size : bytes.size(),
                            bytes.empty() ? nullptr : bytes.data(), 0);
        return m_Buffers.back();
    }

    template <class T> std::vector<T> ComputeBufferData(ComputeBufferID id, size_t count)
    {
        // The values start at zero, so elements the read does not fill come back as zeros.
        std::vector<T> values(count);
        m_Gfx->GetComputeBufferData(id, values.data(), count * sizeof(T));
        return values;
    }

    ScopedGraphicsCaps m_Caps;
    std::vector<RenderSurfaceHandle> m_Surfaces;
    std::vector<GpuProgram*> m_Programs;
    std::vector<GfxBuffer*> m_Buffers;
};

// Element i = i x scale + input[i] + offset, the constants taken from the
// caller's block only where marked dirty.
TEST_F(D3D12ComputeTest, ADispatchWritesWhatItsProgramMakesOfItsBufferAndConstants)
{
    const std::vector<uint8_t> code = Assemble("scale offset", kDxbcScaleOffsetComputeProgram);
    ComputeProgramHandle program = m_Gfx->CreateComputeProgram(code.data(), code.size());
    ASSERT_TRUE(program.IsValid());
    // The dispatches below run kCount / 4 = 4 groups, which together have to cover all 16
    // elements.
    constexpr int kCount = 16;
    m_Gfx->CreateComputeBuffer(1, kCount, 4, 0);
    m_Gfx->CreateComputeBuffer(2, kCount, 4, 0);
    std::vector<float> input(kCount);
    for (int i = 0; i < kCount; ++i)
        input[size_t(i)] = 0.5f * float(i * i) - 3.0f;
    m_Gfx->SetComputeBufferData(1, input.data(), input.size() * 4);
    const uint32_t size = 16;
    ComputeConstantBufferID constants = 0;
    // The id starts at 0 so that the check after this call shows one was handed out.
    m_Gfx->CreateComputeConstantBuffers(1, &size, &constants);
    ASSERT_NE(constants, 0u);

    // The buffer's 16 bytes sit at offset 16 of the caller's block.
    float block[8] = {99.0f, 99.0f, 99.0f, 99.0f, 3.0f, 0.25f, 0.0f, 0.0f};
    // Size and offset are in bytes, so the range is block[4] to block[7]: scale 3, offset 0.25 and
    // two zeros. The 99s in front would show in the output if the offset were ignored.
    const uint32_t sizes[1] = {16};
    const uint32_t offsets[1] = {16};
    const int bindPoints[1] = {0};
    // One full round: constants, then resources, then the dispatch, then the read of buffer 2. Bit
    // 0 of the mask marks the single constant buffer as dirty. Resources are bound again in each
    // round, so between rounds only the constants can change the result.
    auto dispatch = [&](uint32_t dirtyMask)
    {
        m_Gfx->UpdateComputeConstantBuffers(1, &constants, dirtyMask, sizeof(block),
                                            reinterpret_cast<const uint8_t*>(block), sizes, offsets, bindPoints);
        // The first field is the buffer id and the second its slot. Input and output are both at
        // slot 0, one among the views and one among the random writes.
        const ComputeBufferResource in = {1, 0, -1, -1};
        const ComputeBufferResource out = {2, 0, -1, -1};
        m_Gfx->UpdateComputeResources(0, nullptr, 0, nullptr, 1, &in, 1, &out);
        m_Gfx->DispatchComputeProgram(program, kCount / 4, 1, 1);
        return ComputeBufferData<float>(2, kCount);
    };
    // Works from the CPU copy of the input. For i = 2, scale 3 and offset 0.25: 2 x 3 + (0.5 x 4 -
    // 3) + 0.25 = 5.25.
    auto expected = [&](float scale, float offset)
    {
        std::vector<float> values(kCount);
        for (int i = 0; i < kCount; ++i)
            values[size_t(i)] = float(i) * scale + input[size_t(i)] + offset;
        return values;
    };
    ExpectNear(dispatch(1), expected(3.0f, 0.25f), "first dispatch");
    const D3D12RootSignatureKey key = m_Gfx->ComputeCountKey();
    EXPECT_EQ(key.srvCount[0], 1u);
    EXPECT_EQ(key.cbvCount[0], 1u);
    EXPECT_EQ(key.samplerCount[0], 0u);
    // The high bit marks a compute key and the low bits count the random-write slots, so one
    // output gives 0x80 + 1.
    EXPECT_EQ(key.uavAndCompute, 0x81u);

    // Unmarked constants are not copied again.
    block[4] = -2.0f;
    block[5] = 8.0f;
    // The block now holds -2 and 8, but with mask 0 the dispatch still sees the 3 and 0.25 copied
    // before. The next call marks the same block dirty and picks them up.
    ExpectNear(dispatch(0), expected(3.0f, 0.25f), "clean constants");
    ExpectNear(dispatch(1), expected(-2.0f, 8.0f), "dirty constants");
    // A block too short for the range asked is not read at all.
    m_Gfx->UpdateComputeConstantBuffers(1, &constants, 1, 20, reinterpret_cast<const uint8_t*>(block), sizes, offsets,
                                        bindPoints);
    // The range asked ends at 16 + 16 = 32 bytes while the block is given as 20 long. The record's
    // first float remains the scale of -2 from the last dirty dispatch.
    const D3D12ConstantBufferRecord* record = m_Gfx->FindComputeConstantBuffer(constants);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(static_cast<const float*>(record->data)[0], -2.0f);
    // Data larger than the buffer is cut to it.
    std::vector<float> longer(kCount + 8, 1.0f);
    // 24 floats are 96 bytes, for a buffer of 64; the first 16 floats are still written.
    m_Gfx->SetComputeBufferData(1, longer.data(), longer.size() * 4);
    EXPECT_EQ(ComputeBufferData<float>(1, kCount), std::vector<float>(kCount, 1.0f));

    // Groups past the limit are not dispatched: the output stays.
    block[4] = 5.0f;
    // A scale of 5 is made ready, and buffer 1 now holds ones, so a dispatch that did run would
    // visibly change buffer 2.
    m_Gfx->UpdateComputeConstantBuffers(1, &constants, 1, sizeof(block), reinterpret_cast<const uint8_t*>(block), sizes,
                                        offsets, bindPoints);
    m_Gfx->DispatchComputeProgram(program, 65536, 1, 1);
    EXPECT_NE(Printed().find("d3d12: a dispatch of 65536 x 1 x 1 groups is past the limit of 65535 a dimension; "
                             "not run.\n"),
              std::string::npos);
    // expected() reads the input vector, which still has the first values although buffer 1 was
    // overwritten. That matches the output left by the last dispatch that ran.
    ExpectNear(ComputeBufferData<float>(2, kCount), expected(-2.0f, 8.0f), "refused dispatch");

    // The local id is kept and looked up again to show that it no longer names a record.
    m_Gfx->DestroyComputeConstantBuffers(1, &constants);
    EXPECT_EQ(m_Gfx->FindComputeConstantBuffer(constants), nullptr);
    m_Gfx->DestroyComputeProgram(program);
    EXPECT_FALSE(program.IsValid());
}

// Counts are one more than the highest slot bound, ids naming nothing
// included; the slots below hold the null views.
TEST_F(D3D12ComputeTest, BindingCountsReachTheHighestSlotAndEmptySlotsHoldNullViews)
{
    // Both updates are made with nothing in them because the key takes its constant buffer count
    // from one and its view, sampler and random-write counts from the other.
    m_Gfx->UpdateComputeConstantBuffers(0, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr);
    m_Gfx->UpdateComputeResources(0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
    D3D12RootSignatureKey key = m_Gfx->ComputeCountKey();
    // The byte with the compute bit is the last of the key's 16. Comparing the whole key catches a
    // stray count in any other field.
    const uint8_t bare[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80};
    EXPECT_EQ(std::memcmp(&key, bare, 16), 0) << "only the compute bit";

    const TextureID texture = m_Gfx->CreateTextureID();
    const uint8_t pixels[16] = {};
    m_Gfx->UploadTexture2D(texture, 2, pixels, sizeof(pixels), 2, 2, 4, 1, 0, 0, 0);
    ASSERT_NE(m_Gfx->FindTexture(texture), nullptr);
    // The texture at view slot 3 with no sampler, a built-in sampler (state
    // 1) at slot 2, a buffer id naming nothing at view slot 5, a
    // random-write view naming nothing at slot 1.
    const ComputeTextureResource textures[1] = {{uint32_t(texture), 3, -1}};
    // A built-in sampler packs its state into the high 16 bits and its slot into the low 16.
    const int32_t samplers[1] = {(1 << 16) | 2};
    const ComputeBufferResource inputs[1] = {{77, 5, -1, -1}};
    const ComputeBufferResource outputs[1] = {{78, 1, -1, -1}};
    m_Gfx->UpdateComputeResources(1, textures, 1, samplers, 1, inputs, 1, outputs);
    // Held by reference: the checks after the later updates read the same object in its new state.
    const D3D12ComputeBindings& bindings = m_Gfx->ComputeBindings();
    const D3D12NullDescriptors& nulls = m_Gfx->Core().NullDescriptors();
    const D3D12StageDescriptorSources& stage = bindings.sources.stages[0];
    // The highest view slot is 5, taken by a buffer id that names nothing. It counts all the same,
    // giving 5 + 1 = 6.
    EXPECT_EQ(bindings.viewCount, 6u);
    // Slots below the highest that nothing was bound to get the 2D texture null view. Slot 5 gets
    // the buffer null view instead, because it was filled through the buffer list.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(stage.views[i].ptr, nulls.texture2D.handle.ptr) << i;
    EXPECT_EQ(stage.views[3].ptr, m_Gfx->FindTexture(texture)->srv.handle.ptr);
    EXPECT_EQ(stage.views[5].ptr, nulls.buffer.handle.ptr);
    EXPECT_EQ(bindings.samplerCount, 3u) << "the built-in sampler's slot, none for the texture";
    EXPECT_EQ(stage.samplers[2].ptr, m_Gfx->Core().BuiltinSamplers().Get(1).ptr);
    EXPECT_EQ(bindings.randomWriteCount, 2u);
    EXPECT_EQ(bindings.sources.randomWrites[1].ptr, nulls.randomWrite.handle.ptr);
    key = m_Gfx->ComputeCountKey();
    EXPECT_EQ(key.srvCount[0], 6u);
    EXPECT_EQ(key.samplerCount[0], 3u);
    // Slot 1 is the highest random write, so the count is 2 beside the compute bit 0x80.
    EXPECT_EQ(key.uavAndCompute, 0x82u);

    // The constant buffer count starts again with each update too.
    const uint32_t size = 16;
    ComputeConstantBufferID constants = 0;
    m_Gfx->CreateComputeConstantBuffers(1, &size, &constants);
    const int bindPoint = 2;
    // With mask 0 nothing is copied, so null data and a length of 0 are accepted and the call only
    // binds. Slot 2 gives a count of 3, and the slot points at the buffer's own record.
    m_Gfx->UpdateComputeConstantBuffers(1, &constants, 0, 0, nullptr, &size, &size, &bindPoint);
    EXPECT_EQ(m_Gfx->ComputeCountKey().cbvCount[0], 3u);
    EXPECT_EQ(bindings.sources.stages[0].constantBuffers[2], m_Gfx->FindComputeConstantBuffer(constants));
    m_Gfx->UpdateComputeConstantBuffers(0, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(m_Gfx->ComputeCountKey().cbvCount[0], 0u);
    m_Gfx->DestroyComputeConstantBuffers(1, &constants);

    // Each update starts again: a texture with its sampler at slot 0.
    const ComputeTextureResource sampled[1] = {{uint32_t(texture), 0, 0}};
    // The texture's last field names sampler slot 0, so it takes part in the sampler count, unlike
    // the -1 above. Views, samplers and random writes from the earlier update are all gone.
    m_Gfx->UpdateComputeResources(1, sampled, 0, nullptr, 0, nullptr, 0, nullptr);
    EXPECT_EQ(bindings.viewCount, 1u);
    EXPECT_EQ(bindings.samplerCount, 1u);
    EXPECT_EQ(bindings.randomWriteCount, 0u);
    m_Gfx->DeleteTexture(texture);
}

// A dispatch whose program declares a cube, a 2D array, raw, structured
// and typed buffers and a 2D texture, with every one of those slots left
// empty (the last bound to an id naming nothing): each reads the null view
// of its declared kind (the empty cube for the cube), which the validation
// layer accepts, and reads zeros; the program's output is 7 plus them (plus
// 1, the red of a cube bound at the cube's slot).
TEST_F(D3D12ComputeTest, EmptySlotsReadTheNullViewOfTheKindTheProgramDeclares)
{
    // The red of each of the six reads is added into r0.x, so one read that is not zero moves the
    // output away from 7. The samples name their mip level explicitly because a compute program
    // has no screen derivatives to choose one by. Each group covers four elements.
    const std::vector<uint8_t> code = Assemble("every kind", R"(cs_5_0
dcl_sampler s0
dcl_resource_texturecube t0
dcl_resource_texture2darray t1
dcl_resource_raw t2
dcl_resource_structured t3, 4
dcl_resource_buffer t4, float
dcl_resource_texture2d t5
dcl_uav_structured u0, 4
dcl_input vThreadID.x
dcl_temps 2
dcl_thread_group 4, 1, 1
sample_l r0.xyzw, l(1.0, 0.25, 0.5, 0.0), t0.xyzw, s0, l(0.0)
sample_l r1.xyzw, l(0.5, 0.5, 0.0, 0.0), t1.xyzw, s0, l(0.0)
add r0.x, r0.x, r1.x
ld_raw r1.x, l(0), t2.xxxx
add r0.x, r0.x, r1.x
ld_structured r1.x, l(0), l(0), t3.xxxx
add r0.x, r0.x, r1.x
ld r1.xyzw, l(0, 0, 0, 0), t4.xyzw
add r0.x, r0.x, r1.x
ld r1.xyzw, l(0, 0, 0, 0), t5.xyzw
add r0.x, r0.x, r1.x
add r0.x, r0.x, l(7.0)
store_structured u0.x, vThreadID.x, l(0), r0.xxxx
ret
)");
    ComputeProgramHandle program = m_Gfx->CreateComputeProgram(code.data(), code.size());
    ASSERT_TRUE(program.IsValid());
    constexpr int kCount = 8;
    m_Gfx->CreateComputeBuffer(1, kCount, 4, 0);
    // Filled with -1 so that a dispatch that wrote nothing cannot be taken for one that read zeros
    // and stored 7.
    const std::vector<float> before(kCount, -1.0f);
    m_Gfx->SetComputeBufferData(1, before.data(), before.size() * 4);
    // The unknown id at slot 5 raises the view count to 6. Slots 0 to 4 then lie within the bound
    // range and are filled with null views though nothing names them.
    const ComputeTextureResource nothing[1] = {{987654u, 5, -1}};
    const int32_t samplers[1] = {0};
    const ComputeBufferResource out = {1, 0, -1, -1};
    m_Gfx->UpdateComputeConstantBuffers(0, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr);
    m_Gfx->UpdateComputeResources(1, nothing, 1, samplers, 0, nullptr, 1, &out);
    EXPECT_EQ(m_Gfx->ComputeBindings().viewCount, 6u);
    // Two groups of four threads write the eight elements.
    m_Gfx->DispatchComputeProgram(program, kCount / 4, 1, 1);
    ExpectNear(ComputeBufferData<float>(1, kCount), std::vector<float>(kCount, 7.0f), "empty slots");
    // A cube bound at the cube's slot is read, not the empty cube.
    const TextureID cube = m_Gfx->CreateTextureID();
    // One RGBA texel per face, 24 bytes in all. A red of 0xFF reads as 1.0 whichever face the
    // sample direction hits, which turns the 7 into 8.
    uint8_t faces[6][4];
    for (auto& face : faces)
        std::memcpy(face, "\xFF\x00\x00\xFF", 4);
    m_Gfx->UploadTextureCube(cube, &faces[0][0], sizeof(faces), 4, 1, kTexFormatRGBA32, 1, 0, 0);
    // An update starts from nothing, so the unknown id at slot 5 is named again to keep six views
    // bound beside the cube.
    const ComputeTextureResource bound[2] = {{uint32_t(cube), 0, -1}, {987654u, 5, -1}};
    m_Gfx->UpdateComputeResources(2, bound, 1, samplers, 0, nullptr, 1, &out);
    m_Gfx->DispatchComputeProgram(program, kCount / 4, 1, 1);
    ExpectNear(ComputeBufferData<float>(1, kCount), std::vector<float>(kCount, 8.0f), "a bound cube");
    m_Gfx->DeleteTexture(cube);
    m_Gfx->DestroyComputeBuffer(1);
    m_Gfx->DestroyComputeProgram(program);
}

// The full-screen triangle's pixels store column + 1 at element column of
// the random-write buffer in slot 1, drawn from the arguments given or read
// from a buffer.
TEST_F(D3D12ComputeTest, PixelProgramsWriteRandomWriteTargetsInDrawsWithoutVertexBuffers)
{
    GpuProgram* vertex = MakeProgram(16, kDxbcFullScreenVertexIdProgram, 0);
    // The count of 2 covers slot 1, where the pixel program writes its buffer.
    GpuProgram* pixel = MakeProgram(18, kDxbcRandomWritePixelProgram, 2);
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(pixel, nullptr);
    constexpr int kWidth = 8;
    // The target is 8 x 4 pixels. The four rows of a column all store the same value in the same
    // element, so the order in which pixels run does not affect the result.
    m_Surfaces.push_back(m_Gfx->CreateRenderColorSurface(m_Gfx->CreateTextureID(), kWidth, 4, 1, 1, 2, 0, 0));
    GfxRenderTargetSetup setup;
    setup.color[0] = m_Surfaces.back();
    setup.colorCount = 1;
    m_Gfx->SetRenderTargets(setup);
    m_Gfx->SetViewport(RectT<int>(0, 0, kWidth, 4));
    GpuProgram* programs[kGfxStageCount] = {nullptr, vertex, pixel, nullptr, nullptr, nullptr};
    m_Gfx->SetShadersThreadable(programs, nullptr, nullptr);
    GfxRasterState noCulling;
    // With culling off, the triangle is drawn whatever its winding.
    noCulling.cullMode = 0;
    m_Gfx->SetRasterState(m_Gfx->CreateRasterState(noCulling));

    m_Gfx->CreateComputeBuffer(10, kWidth, 4, 0);
    // Arguments at offset 16: three vertices, one instance.
    m_Gfx->CreateComputeBuffer(11, 8, 4, 0);
    // Four 32-bit values starting at element 4, byte 16: vertex count, instance count, first
    // vertex and first instance.
    const uint32_t arguments[8] = {0, 0, 0, 0, 3, 1, 0, 0};
    m_Gfx->SetComputeBufferData(11, arguments, sizeof(arguments));
    std::vector<int32_t> expected(kWidth);
    for (int i = 0; i < kWidth; ++i)
        expected[size_t(i)] = i + 1;
    // The arguments take 16 bytes. From offset 16 they end at 32, exactly the buffer's size; from
    // offset 20 they would end at 36, so that draw is refused.
    const struct
    {
        const char* name;
        bool indirect;
        uint32_t offset;
        bool drawn;
    } cases[] = {{"direct", false, 0, true}, {"indirect", true, 16, true}, {"arguments past the end", true, 20, false}};
    for (const auto& c : cases)
    {
        const std::vector<int32_t> zeros(kWidth, 0);
        // Zeroed in each round, or the values of the draw before would pass for this one's and the
        // refused draw could not be told from a good one.
        m_Gfx->SetComputeBufferData(10, zeros.data(), zeros.size() * 4);
        EXPECT_FALSE(m_Gfx->HasActiveRandomWriteTarget());
        m_Gfx->SetRandomWriteTargetBuffer(1, 10);
        EXPECT_TRUE(m_Gfx->HasActiveRandomWriteTarget());
        if (c.indirect)
            m_Gfx->DrawNullGeometryIndirect(kPrimitiveTriangles, 11, c.offset);
        else
            m_Gfx->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        EXPECT_EQ(ComputeBufferData<int32_t>(10, kWidth), c.drawn ? expected : zeros) << c.name;
        // Empties the slots so that the next round can start by checking that no random-write
        // target is active.
        m_Gfx->ClearRandomWriteTargets();
    }
    EXPECT_NE(Printed().find("d3d12: indirect draw arguments at offset 20 do not fit their buffer of 32 bytes.\n"),
              std::string::npos);
    // A texture's slot holds its random-write view; an id naming no texture
    // the null view, the slot still active.
    m_Surfaces.push_back(
        m_Gfx->CreateRenderColorSurface(m_Gfx->CreateTextureID(), kWidth, 4, 1, 1, 2, 0, kSurfaceFlagRandomWrite));
    const TextureID writable = m_Surfaces.back().object->textureID;
    // This surface was made with the random-write flag, so its texture has a view of its own to
    // place in the slot.
    m_Gfx->SetRandomWriteTargetTexture(3, writable);
    m_Gfx->SetRandomWriteTargetTexture(4, 999);
    EXPECT_TRUE(m_Gfx->HasActiveRandomWriteTarget());
    EXPECT_EQ(m_Gfx->DrawState().randomWriteTextures[3], uint32_t(writable));
    EXPECT_EQ(m_Gfx->DrawState().sources.randomWrites[3].ptr, m_Gfx->FindTexture(writable)->uav.handle.ptr);
    EXPECT_EQ(m_Gfx->DrawState().sources.randomWrites[4].ptr, m_Gfx->Core().NullDescriptors().randomWrite.handle.ptr);
    m_Gfx->SetRandomWriteTargetTexture(8, writable);
    m_Gfx->ClearRandomWriteTargets();
    // Clearing resets the texture id and the resource pointer of a slot as well as the active
    // state.
    EXPECT_EQ(m_Gfx->DrawState().randomWriteTextures[3], 0u);
    EXPECT_EQ(m_Gfx->DrawState().sources.randomWriteResources[3], nullptr);

    // A buffer that goes leaves no slot holding its views.
    m_Gfx->SetRandomWriteTargetBuffer(2, 10);
    // Buffer 10 is destroyed while still bound to slot 2. The slot falls back to id 0 and the null
    // view, where it would otherwise keep the descriptor of a buffer that is gone.
    m_Gfx->DestroyComputeBuffer(10);
    EXPECT_EQ(m_Gfx->DrawState().randomWriteBuffers[2], 0u);
    EXPECT_EQ(m_Gfx->DrawState().sources.randomWrites[2].ptr, m_Gfx->Core().NullDescriptors().randomWrite.handle.ptr);
}

// A render texture made for random writes is a dispatch's output through
// its own random-write view, its texels then read as the screenshot reads a
// target (bottom row first).
TEST_F(D3D12ComputeTest, ADispatchWritesARandomWriteTexture)
{
    const std::vector<uint8_t> code = Assemble("gradient", kDxbcTexelGradientComputeProgram);
    ComputeProgramHandle program = m_Gfx->CreateComputeProgram(code.data(), code.size());
    constexpr int kSide = 16;
    m_Surfaces.push_back(
        m_Gfx->CreateRenderColorSurface(m_Gfx->CreateTextureID(), kSide, kSide, 1, 1, 2, 0, kSurfaceFlagRandomWrite));
    const TextureID texture = m_Surfaces.back().object->textureID;
    ASSERT_NE(m_Gfx->FindTexture(texture), nullptr);
    ASSERT_TRUE(m_Gfx->FindTexture(texture)->uav.IsValid());
    // The image bit in the slot field says that the id names a texture and not a compute buffer;
    // the remaining bits are slot 0.
    const ComputeBufferResource output = {uint32_t(texture), kComputeResourceImageBit | 0, -1, -1};
    m_Gfx->UpdateComputeResources(0, nullptr, 0, nullptr, 0, nullptr, 1, &output);
    EXPECT_EQ(m_Gfx->ComputeBindings().sources.randomWrites[0].ptr, m_Gfx->FindTexture(texture)->uav.handle.ptr);
    // 16 / 8 = 2 groups on each side, four in all, to cover the 16 x 16 texels.
    m_Gfx->DispatchComputeProgram(program, kSide / 8, kSide / 8, 1);

    GfxRenderTargetSetup setup;
    setup.color[0] = m_Surfaces.back();
    setup.colorCount = 1;
    // The screenshot reads the current render target, so the texture is bound as one after the
    // dispatch has written it.
    m_Gfx->SetRenderTargets(setup);
    m_Gfx->SetViewport(RectT<int>(0, 0, kSide, kSide));
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    ASSERT_TRUE(m_Gfx->CaptureScreenshot(0, 0, kSide, kSide, pixels.data()));
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            // Texel row 0 is the last row of the capture: for y = 0 and x = 0 the index is (15 x
            // 16 + 0) x 4 = 960.
            const uint8_t* pixel = &pixels[(size_t(kSide - 1 - y) * kSide + size_t(x)) * 4];
            auto unorm = [](double value) { return int(std::lround(std::min(value, 1.0) * 255.0)); };
            // The gradient reaches full value at texel 8 and is clamped from there on. For x = 4
            // it is 0.5 x 255 = 127.5, rounded to 128; the tolerance of 1 leaves room for a
            // conversion that rounds the other way.
            const int want[4] = {unorm(x / 8.0), unorm(y / 8.0), 128, 255};
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(pixel[c], want[c], 1) << x << ", " << y << " channel " << c;
        }
    m_Gfx->DestroyComputeProgram(program);
}

// A structured buffer's counter (zero when made) lands at the offset asked;
// a raw buffer has none to copy, and an offset past the end copies nothing.
TEST_F(D3D12ComputeTest, ABufferCountIsCopiedFromItsCounterWithinTheDestination)
{
    m_Gfx->CreateComputeBuffer(1, 4, 4, 2);
    m_Gfx->CreateComputeBuffer(2, 4, 4, 1);
    m_Gfx->CreateComputeBuffer(3, 4, 4, 0);
    // All bits set, so that a copied count of zero stands out from elements left alone.
    const std::vector<uint32_t> ones(4, 0xFFFFFFFFu);
    m_Gfx->SetComputeBufferData(3, ones.data(), 16);
    // Offset 8 is element 2, the one zero expected below. The raw source then leaves element 0 as
    // it was, and the last copy would end at 13 + 4 = 17 bytes in a buffer of 16.
    m_Gfx->CopyComputeBufferCount(1, 3, 8);
    m_Gfx->CopyComputeBufferCount(2, 3, 0);
    m_Gfx->CopyComputeBufferCount(1, 3, 13);
    EXPECT_EQ(ComputeBufferData<uint32_t>(3, 4), (std::vector<uint32_t>{0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0xFFFFFFFFu}));
    EXPECT_NE(Printed().find("d3d12: a buffer count copied to offset 13 lies past the end of its buffer.\n"),
              std::string::npos);
}

// Bit 1 is position, 2 normal and 128 tangent. The order is the table's layout order 0 to 3, so
// both this array and the bone counts below have to keep their order for the index checks to hold.
const uint32_t kSkinningMasks[4] = {1, 3, 131, 129};
const int kSkinningBones[3] = {1, 2, 4};

// The programs held in the executable are the assembler's, with the prefix
// of their counts; the table picks entry layout + 4 x bone class.
TEST(D3D12SkinningProgramsTest, TheTableHoldsTheAssembledTextsByLayoutAndBoneCount)
{
    for (int i = 0; i < 12; ++i)
    {
        const uint32_t mask = kSkinningMasks[i % 4];
        const int bones = kSkinningBones[i / 4];
        SCOPED_TRACE(i);
        const std::vector<uint8_t> container = Assemble("skinning", DxbcSkinningProgram(mask, bones));
        const D3D12SkinningProgram& entry = kD3D12SkinningPrograms[i];
        // Checked with ASSERT because the comparisons below read that many bytes from both sides.
        // The 5 is the length of the prefix.
        ASSERT_EQ(entry.size, container.size() + 5);
        const uint8_t prefix[5] = {1, 1, 0, 0, 1};
        EXPECT_EQ(std::memcmp(entry.blob, prefix, 5), 0);
        EXPECT_EQ(std::memcmp(entry.blob + 5, container.data(), container.size()), 0);
        EXPECT_EQ(entry.stride, 12u + ((mask & 2) ? 12u : 0u) + ((mask & 128) ? 16u : 0u));
        // The lookup has to lead back to the position in the table. Entry 10 has mask 131 (10 % 4
        // = 2) and four bones (10 / 4 = 2), so the index is 2 + 4 x 2.
        EXPECT_EQ(D3D12SkinningProgramIndex(mask, bones), i);
    }
    EXPECT_EQ(D3D12SkinningProgramIndex(1, 1), 0);
    EXPECT_EQ(kD3D12SkinningPrograms[0].stride, 12u);
    EXPECT_EQ(D3D12SkinningProgramIndex(131, 4), 10);
    EXPECT_EQ(kD3D12SkinningPrograms[10].stride, 40u);
    EXPECT_EQ(D3D12SkinningProgramIndex(3, 3), -1) << "three bones a vertex have no program";
    // A mask of no layout takes layout 0 of its bone class.
    EXPECT_EQ(D3D12SkinningProgramIndex(9, 2), 4);
}

// The eight channels, then the skinning inputs of slot 1 that the skin
// stream of each bone count holds.
TEST_F(D3D12ComputeTest, SkinningElementArraysAddTheInputsOfEachBoneCount)
{
    ChannelLayout layout;
    // Only the channels are filled in by the next call; the rest of the layout stays zero.
    std::memset(&layout, 0, sizeof(layout));
    LayoutChannelsInOneStream(131, kDefaultVertexChannelsLayout, layout.channels);
    const D3D12VertexDeclaration* declaration =
        static_cast<const D3D12VertexDeclaration*>(m_Gfx->GetVertexDeclaration(layout));
    ASSERT_NE(declaration, nullptr);
    struct Element
    {
        const char* semantic;
        DXGI_FORMAT format;
        UINT offset;
    };
    // Offsets follow the weights in front of the indices: two floats end at 8 and four at 16.
    // Kinds 0 and 3 add nothing, three bones being a count without skinning inputs.
    const struct
    {
        uint32_t kind;
        std::vector<Element> inputs;
    } cases[] = {
        {1, {{"BONEINDEX", DXGI_FORMAT_R32_SINT, 0}}},
        {2, {{"BLENDWEIGHT", DXGI_FORMAT_R32G32_FLOAT, 0}, {"BLENDINDICES", DXGI_FORMAT_R32G32_SINT, 8}}},
        {4, {{"BLENDWEIGHT", DXGI_FORMAT_R32G32B32A32_FLOAT, 0}, {"BLENDINDICES", DXGI_FORMAT_R32G32B32A32_SINT, 16}}},
        {0, {}},
        {3, {}},
    };
    const D3D12_INPUT_ELEMENT_DESC* plain = nullptr;
    uint32_t plainCount = 0;
    // Kind 0 gives the eight channels alone, the reference for the other kinds.
    declaration->GetInputElements(0, &plain, &plainCount);
    ASSERT_EQ(plainCount, 8u);
    // Position, normal and tangent at 0, 12 and 24 of stream 0.
    EXPECT_EQ(plain[0].Format, DXGI_FORMAT_R32G32B32_FLOAT);
    EXPECT_EQ(plain[1].AlignedByteOffset, 12u);
    EXPECT_EQ(plain[7].AlignedByteOffset, 24u);
    EXPECT_EQ(plain[7].Format, DXGI_FORMAT_R32G32B32A32_FLOAT);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        const D3D12_INPUT_ELEMENT_DESC* elements = nullptr;
        uint32_t count = 0;
        declaration->GetInputElements(c.kind, &elements, &count);
        ASSERT_EQ(count, 8u + c.inputs.size());
        // The plain array is still read here after arrays of other kinds were asked for, so making
        // one kind must not move or overwrite another.
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(std::memcmp(&elements[i], &plain[i], sizeof(plain[i])), 0) << i;
        for (size_t i = 0; i < c.inputs.size(); ++i)
        {
            const D3D12_INPUT_ELEMENT_DESC& e = elements[8 + i];
            EXPECT_STREQ(e.SemanticName, c.inputs[i].semantic);
            EXPECT_EQ(e.SemanticIndex, 0u);
            EXPECT_EQ(e.Format, c.inputs[i].format);
            // The skin data comes from a buffer of its own, so its offsets start at 0 again beside
            // those of stream 0.
            EXPECT_EQ(e.InputSlot, 1u);
            EXPECT_EQ(e.AlignedByteOffset, c.inputs[i].offset);
            EXPECT_EQ(e.InputSlotClass, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA);
        }
        // Asked again: the same array.
        const D3D12_INPUT_ELEMENT_DESC* again = nullptr;
        declaration->GetInputElements(c.kind, &again, &count);
        // Callers may hold on to the pointer, since asking for the same kind again does not build
        // a new array.
        EXPECT_EQ(again, elements);
    }
}

// A strip of eight vertices (and one of a single vertex) skinned by three
// bones through each of the twelve programs, read back against the CPU
// skinning of the same data.
TEST_F(D3D12ComputeTest, SkinnedStripVerticesAreTheCpuSkinningOfTheSameBones)
{
    // The upper three rows get sine values that differ for each bone and element, so a wrong bone,
    // row or column changes the result. The last column, the translation, is three times larger,
    // and the fourth row stays that of the identity.
    Matrix4x4f bones[3];
    for (int b = 0; b < 3; ++b)
    {
        bones[b].SetIdentity();
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                bones[b].Get(row, column) =
                    std::sin(float(1 + b * 12 + row * 4 + column)) * (column == 3 ? 3.0f : 1.0f);
    }
    GpuSkinningInfo* info = m_Gfx->CreateGpuSkinningInfo();
    ASSERT_NE(info, nullptr);
    m_Gfx->UpdateSkinPoseBuffer(info, bones, 3);
    // The skinning info is an opaque handle to the pose buffer. The cast lets the test look at its
    // resource and bone count.
    D3D12SkinPoseBuffer* pose = reinterpret_cast<D3D12SkinPoseBuffer*>(info);
    ID3D12Resource* poseResource = pose->Resource();
    ASSERT_NE(poseResource, nullptr);
    EXPECT_EQ(pose->BoneCount(), 3);

    // Entries 0 to 11 go through the programs with eight vertices; 12 to 23 repeat them with one.
    // Entry 18 has mask 131 and two bones: 18 % 4 = 2 and 18 % 12 / 4 = 1.
    for (int entry = 0; entry < 24; ++entry)
    {
        const int vertexCount = entry < 12 ? 8 : 1;
        const uint32_t mask = kSkinningMasks[entry % 4];
        const int bonesPerVertex = kSkinningBones[entry % 12 / 4];
        SCOPED_TRACE(entry);
        const bool normals = (mask & 2) != 0, tangents = (mask & 128) != 0;
        // The four masks give strides of 12, 24, 40 and 28 bytes, the last with the tangent
        // directly after the position.
        const int stride = 12 + (normals ? 12 : 0) + (tangents ? 16 : 0);
        // The strip: two columns, four rows, with a tilted normal and a
        // tangent whose w alternates.
        std::vector<float> vertices;
        std::vector<uint8_t> skin;
        for (int v = 0; v < vertexCount; ++v)
        {
            // Vertex 5 lies in column 1, row 2, at a height of 1.25.
            vertices.insert(vertices.end(), {float(v % 2), float(v / 2), 0.25f * float(v)});
            if (normals)
                vertices.insert(vertices.end(), {0.1f * float(v), -0.3f, 0.9f});
            if (tangents)
                vertices.insert(vertices.end(), {0.8f, 0.05f * float(v), -0.2f, v % 2 ? 1.0f : -1.0f});
            // The weights add up to 1 and the bone indices stay below 3, the number of bones in
            // the pose. The bones shift with the vertex, so neighbours are not skinned by the same
            // mix.
            const BoneInfluence influence = {{0.4f, 0.3f, 0.2f, 0.1f}, {v % 3, (v + 1) % 3, (v + 2) % 3, 0}};
            const BoneInfluence2 pair = {{0.75f, 0.25f}, {(v + 1) % 3, v % 3}};
            const int32_t single = (v * 2) % 3;
            const uint8_t* bytes = bonesPerVertex == 4   ? reinterpret_cast<const uint8_t*>(&influence)
                                   : bonesPerVertex == 2 ? reinterpret_cast<const uint8_t*>(&pair)
                                                         : reinterpret_cast<const uint8_t*>(&single);
            // One vertex takes 32 bytes for four weights and four indices, 16 for two of each, and
            // 4 for a single index without a weight. These are the layouts both the GPU and the
            // CPU side read.
            skin.insert(skin.end(), bytes, bytes + (bonesPerVertex == 4 ? 32 : bonesPerVertex == 2 ? 16 : 4));
        }
        std::vector<uint8_t> source(vertices.size() * 4);
        std::memcpy(source.data(), vertices.data(), source.size());
        GfxBuffer* from = Buffer(0, source);
        GfxBuffer* weights = Buffer(0, skin);
        // The destination has the size of the source, takes random writes and is given no initial
        // data.
        GfxBuffer* to = Buffer(3, {}, source.size());
        m_Gfx->SkinOnGPU(from, stride, weights, info, to, vertexCount, bonesPerVertex, int(mask), true);
        const std::vector<uint8_t> skinned = ReadD3D12BufferBack(m_Gfx->Core(), *static_cast<D3D12Buffer*>(to));

        SkinMeshInfo cpu{};
        std::vector<float> expected(vertices.size());
        cpu.bonesPerVertex = bonesPerVertex;
        cpu.influences = skin.data();
        cpu.boneCount = 3;
        cpu.inVertices = vertices.data();
        cpu.outVertices = expected.data();
        cpu.inStride = cpu.outStride = stride;
        // The CPU kernels skin a tangent only beside a normal; alone, it is
        // skinned in the normal's place, which transforms the same way (xyz
        // as a direction, w kept).
        cpu.skinNormals = normals || tangents;
        cpu.skinTangents = normals && tangents;
        // With mask 129 the tangent itself sits at offset 12, which is where the normal's place
        // has to point. The tangent offset of 24 matters only when both are present.
        cpu.normalOffset = 12;
        cpu.tangentOffset = 24;
        cpu.vertexCount = vertexCount;
        cpu.boneMatrices = bones;
        SkinVertices(cpu);
        std::vector<float> got(vertices.size());
        // Stops on a size mismatch, before the copy could run past the end of got.
        ASSERT_EQ(skinned.size(), got.size() * 4);
        std::memcpy(got.data(), skinned.data(), skinned.size());
        ExpectNear(got, expected, "skinned");
    }

    // The same bone count keeps the buffer; another makes a new one.
    m_Gfx->UpdateSkinPoseBuffer(info, bones, 3);
    // The pointer saved before the loop still matches, so skinning and an update of equal size
    // leave the resource in place.
    EXPECT_EQ(pose->Resource(), poseResource);
    m_Gfx->UpdateSkinPoseBuffer(info, bones, 2);
    EXPECT_EQ(pose->BoneCount(), 2);
    m_Gfx->DeleteGpuSkinningInfo(info);
}

// Skinning never reads or writes past its buffers, nor writes a buffer
// that takes no random writes.
TEST_F(D3D12ComputeTest, SkinningThatDoesNotFitItsBuffersIsRefused)
{
    const Matrix4x4f bone = Matrix4x4f::identity;
    GpuSkinningInfo* info = m_Gfx->CreateGpuSkinningInfo();
    m_Gfx->UpdateSkinPoseBuffer(info, &bone, 1);
    // Four vertices of 12 bytes. 0x3F in every byte makes floats of about 0.75, so a vertex
    // written by mistake would differ from the zeros of the read-only buffer.
    const std::vector<uint8_t> positions(4 * 12, 0x3F);
    const std::vector<uint8_t> indices(4 * 4, 0);
    GfxBuffer* from = Buffer(0, positions);
    GfxBuffer* weights = Buffer(0, indices);
    // Room for three vertices, 36 bytes, where four need 48. The read-only buffer has those 48 but
    // no random writes, and the last has room for eight vertices while the source holds four, so
    // each case fails for one reason on the vertex side.
    GfxBuffer* small = Buffer(3, {}, 3 * 12);
    GfxBuffer* readOnly = Buffer(0, std::vector<uint8_t>(4 * 12, 0));
    GfxBuffer* enough = Buffer(3, {}, 8 * 12);
    const struct
    {
        const char* name;
        GfxBuffer* destination;
        int vertices;
    } cases[] = {{"short destination", small, 4}, {"no random writes", readOnly, 4}, {"short source", enough, 8}};
    for (const auto& c : cases)
    {
        m_Gfx->SkinOnGPU(from, 12, weights, info, c.destination, c.vertices, 1, 1, true);
        EXPECT_NE(Printed().find("d3d12: GPU skinning of " + std::to_string(c.vertices) +
                                 " vertices does not fit its buffers; not skinned.\n"),
                  std::string::npos)
            << c.name;
    }
    // The identity bone would have copied the positions here; the zeros show that the refusal came
    // before any write.
    EXPECT_EQ(ReadD3D12BufferBack(m_Gfx->Core(), *static_cast<D3D12Buffer*>(readOnly)),
              std::vector<uint8_t>(4 * 12, 0));
    // Source and destination both hold these four vertices, so here it is the bone count of 3 that
    // is refused, with a message of its own.
    m_Gfx->SkinOnGPU(from, 12, weights, info, enough, 4, 3, 1, true);
    EXPECT_NE(Printed().find("d3d12: GPU skinning of 3 bones a vertex is not done.\n"), std::string::npos);
    m_Gfx->DeleteGpuSkinningInfo(info);
}
} // namespace d3d12_compute_tests
