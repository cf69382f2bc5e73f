/*
 * Checks D3D11Compute against a real device: each test creates buffers and programs through it,
 * sends data in, dispatches, and compares what is read back or what the context reports as bound.
 * The fixture builds the object over a shared texture store and a render-target binding, and small
 * helpers assemble shader text, read buffers and make constants. The layer's debug log is emptied
 * before a test starts, so an empty log at a check means that the calls since the last reading
 * raised no message. A separate test makes its own 10_1 device to cover the lower levels, where
 * views and programs are missing.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Compute.h"

#include "Compat/D3D11/D3D11.h"
#include "Runtime/GfxDevice/ComputeProgramResources.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Caps.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11DeviceStoreFixtureForTests.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Initialize.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11RenderSurfaces.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11RenderTargets.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11StoreFixtureForTests.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11TextureStoreDevice.h"
#include "Runtime/GfxDevice/GraphicsCapsForTests.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Tools/DxbcAssembler/DxbcAssembler.h"
#include "Tools/DxbcAssembler/DxbcPrograms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace d3d11_compute_tests
{
std::vector<uint8_t> Assemble(const char* source)
{
    // A failed assembly is reported but not fatal: the caller still receives the container, and
    // the creation of the program then fails as well.
    std::vector<uint8_t> container;
    std::string error;
    EXPECT_TRUE(AssembleDxbc("compute", source, &container, &error)) << error;
    return container;
}

// Gives the name stored on a Direct3D object, or an empty string for a null object and for one
// without a name.
std::string DebugName(IUnknown* object)
{
    // The cast through void* adjusts nothing, so the pointer passed in must really be that of a
    // device child, such as a buffer or a view.
    ID3D11DeviceChild* child = static_cast<ID3D11DeviceChild*>(static_cast<void*>(object));
    char name[64] = {};
    // The size works both ways: it goes in as the capacity, 63 bytes, and comes back as the stored
    // length, which then bounds the returned string.
    UINT size = sizeof(name) - 1;
    if (child == nullptr || FAILED(child->GetPrivateData(WKPDID_D3DDebugObjectName, &size, name)))
        return "";
    return std::string(name, size);
}

// The compute operations over the device of the Direct3D 11 layer (vkd3d
// on the machine's Vulkan device) as the back-end's factory makes it;
// skipped where there is none.
class D3D11ComputeTest : public D3D11DeviceStoreFixture
{
protected:
    // Creates the targets before the compute object, which takes a pointer to them, and both over
    // the store that the base fixture made.
    void SetUp() override
    {
        D3D11DeviceStoreFixture::SetUp();
        // A skip or fatal failure inside the base SetUp only returns from that function, so it has
        // to be asked for here before the store and device are used.
        if (IsSkipped() || HasFatalFailure())
            return;
        targets = std::make_unique<ActiveRenderTargetsD3D11>(*store);
        targets->CreateBackBufferPlaceholders();
        compute =
            std::make_unique<D3D11Compute>(device, context, *store, GetGraphicsCaps().d3d11FeatureLevel, targets.get());
        // Drops what the set-up itself logged, as the tests compare the log with an empty string.
        TakeD3D11DebugLogForTests();
    }
    // Also runs after a skipped set-up, hence the null checks. The order matters: the compute
    // object releases its buffers through the store and points to the targets, and the targets
    // refer to the store, so each goes before what it depends on and the base fixture comes last.
    void TearDown() override
    {
        // Clearing the context's state drops the references that its bindings hold on views,
        // buffers and samplers before their owners release them.
        if (context != nullptr)
            context->ClearState();
        compute.reset();
        if (targets)
            targets->DestroyBackBufferPlaceholders();
        targets.reset();
        if (store)
            store->ReleaseAll();
        D3D11DeviceStoreFixture::TearDown();
    }

    // Assembles the source and makes the program from it. The caller owns the handle and passes it
    // to DestroyComputeProgram. An invalid handle fails the test with the debug log as explanation
    // but does not stop it.
    ComputeProgramHandle Program(const char* source)
    {
        const std::vector<uint8_t> code = Assemble(source);
        ComputeProgramHandle handle = compute->CreateComputeProgram(code.data(), code.size());
        EXPECT_TRUE(handle.IsValid()) << TakeD3D11DebugLogForTests();
        return handle;
    }
    // The vector starts as zeros and GetComputeBufferData leaves the destination alone on failure,
    // so a failed read shows up as zeros and not as stray memory.
    template <typename T> std::vector<T> Read(ComputeBufferID id, size_t count)
    {
        std::vector<T> values(count);
        compute->GetComputeBufferData(id, values.data(), count * sizeof(T));
        return values;
    }
    // Borrowed pointer, without a reference of its own: valid only while the store keeps the
    // record. Null both for an unknown ID and for a record without a buffer, which lets the tests
    // use it to check that a creation was refused.
    ID3D11Buffer* BufferOf(ComputeBufferID id)
    {
        const ComputeBufferD3D11* record = store->FindComputeBuffer(id);
        return record ? static_cast<ID3D11Buffer*>(AsD3D11Child(record->buffer)) : nullptr;
    }
    // One constant buffer of 16 bytes with these words, bound at slot 0.
    ComputeConstantBufferID Constants(const void* words)
    {
        const uint32_t size = 16;
        ComputeConstantBufferID id = 0;
        compute->CreateComputeConstantBuffers(1, &size, &id);
        EXPECT_NE(id, 0u);
        const uint32_t offset = 0;
        const int bind = 0;
        // A dirty mask of 1 sets bit 0, that of the single buffer, so its 16 bytes are written
        // before it is bound. The words must therefore point to at least 16 bytes.
        compute->UpdateComputeConstantBuffers(1, &id, 1, 16, static_cast<const uint8_t*>(words), &size, &offset, &bind);
        return id;
    }

    std::unique_ptr<ActiveRenderTargetsD3D11> targets;
    std::unique_ptr<D3D11Compute> compute;
};

TEST_F(D3D11ComputeTest, StructuredBuffersDispatchDirectlyAndIndirectlyAndLeaveNoRandomWriteBound)
{
    ComputeProgramHandle program = Program(kDxbcScaleOffsetComputeProgram);
    ASSERT_TRUE(program.IsValid());
    std::vector<float> inputs(8);
    // The inputs run from -4.0 to 6.5 in steps of 1.5. These and the results below are exact in a
    // float, which is why the test can compare with EXPECT_EQ.
    for (size_t i = 0; i < inputs.size(); ++i)
        inputs[i] = 1.5f * float(i) - 4.0f;
    compute->CreateComputeBuffer(1, 8, 4, 0);
    compute->CreateComputeBuffer(2, 8, 4, 0);
    // Indirect arguments of 2 x 4 bytes: made with the 12 bytes a dispatch
    // reads.
    compute->CreateComputeBuffer(3, 2, 4, kComputeBufferIndirectArguments);
    compute->SetComputeBufferData(1, inputs.data(), 32);
    // Three group counts, x, y and z. All 12 bytes land only because the buffer was enlarged from
    // the 8 bytes asked for; otherwise the write would be cut after y.
    const uint32_t groups[3] = {2, 1, 1};
    compute->SetComputeBufferData(3, groups, sizeof(groups));
    D3D11_BUFFER_DESC desc{};
    ASSERT_NE(BufferOf(3), nullptr);
    BufferOf(3)->GetDesc(&desc);
    EXPECT_EQ(desc.ByteWidth, 12u);
    EXPECT_EQ(desc.MiscFlags, UINT(D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS));
    // An arguments buffer is only a source of group counts, so it gets neither of the two views.
    EXPECT_EQ(store->FindComputeBuffer(3)->view, nullptr);
    EXPECT_EQ(store->FindComputeBuffer(3)->unorderedView, nullptr);
    EXPECT_EQ(compute->GetIndirectArgumentsBuffer(3), BufferOf(3));
    BufferOf(2)->GetDesc(&desc);
    EXPECT_EQ(desc.MiscFlags, UINT(D3D11_RESOURCE_MISC_BUFFER_STRUCTURED));
    EXPECT_EQ(desc.StructureByteStride, 4u);
    EXPECT_EQ(desc.BindFlags, UINT(D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS));
    // The debug name carries the element count and the stride, here 8 elements of 4 bytes.
    EXPECT_EQ(DebugName(BufferOf(2)), "ComputeBuffer-8x4");

    const float first[4] = {2.0f, 0.5f, 0, 0};
    const ComputeConstantBufferID cb = Constants(first);
    // The first number is the buffer ID and the second the bind slot: buffer 1 is read at input
    // slot 0, buffer 2 written at output slot 0.
    const ComputeBufferResource input{1, 0, -1, -1};
    const ComputeBufferResource output{2, 0, -1, -1};
    compute->UpdateComputeResources(0, nullptr, 0, nullptr, 1, &input, 1, &output);
    compute->DispatchComputeProgram(program, 2, 1, 1);
    // Nothing is left at the eight random-write slots.
    ID3D11UnorderedAccessView* bound[8];
    // The getter adds a reference to each view it returns, so a view found here by mistake is
    // released again to keep the reference counts right for the tear-down.
    context->CSGetUnorderedAccessViews(0, 8, bound);
    for (int slot = 0; slot < 8; ++slot)
    {
        EXPECT_EQ(bound[slot], nullptr) << slot;
        if (bound[slot] != nullptr)
            bound[slot]->Release();
    }
    std::vector<float> got = Read<float>(2, 8);
    // Element i becomes i * scale + input + offset. For i = 3 the input is 0.5, so 3 * 2.0 + 0.5 +
    // 0.5 gives 7.0.
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(got[i], float(i) * 2.0f + inputs[i] + 0.5f) << i;

    // New constants (dirty) through the indirect dispatch, which reads its
    // group count from the buffer; then the same data not marked dirty
    // leaves the constants as they were.
    const float second[4] = {-1.0f, 3.0f, 0, 0};
    const uint32_t size = 16, offset = 0;
    const int bind = 0;
    compute->UpdateComputeConstantBuffers(1, &cb, 1, 16, reinterpret_cast<const uint8_t*>(second), &size, &offset,
                                          &bind);
    // The outputs have to be bound again, as the dispatch before this one cleared the random-write
    // slots.
    compute->UpdateComputeResources(0, nullptr, 0, nullptr, 1, &input, 1, &output);
    compute->DispatchComputeProgramIndirect(program, 3, 0);
    got = Read<float>(2, 8);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(got[i], -float(i) + inputs[i] + 3.0f) << i;
    // The mask is 0, so the first constants are handed over but not written; the buffer is only
    // bound. Had they been written, element 0 would come out as -3.5 and not as -1.0.
    compute->UpdateComputeConstantBuffers(1, &cb, 0, 16, reinterpret_cast<const uint8_t*>(first), &size, &offset,
                                          &bind);
    compute->UpdateComputeResources(0, nullptr, 0, nullptr, 1, &input, 1, &output);
    compute->DispatchComputeProgram(program, 2, 1, 1);
    EXPECT_EQ(Read<float>(2, 8), got);
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");

    compute->DestroyComputeConstantBuffers(1, &cb);
    EXPECT_EQ(compute->GetConstantBufferCount(), 0u);
    // Destroying takes the handle by reference and clears it, which the next line checks.
    compute->DestroyComputeProgram(program);
    EXPECT_FALSE(program.IsValid());
}

TEST_F(D3D11ComputeTest, RawBuffersAreReadAndWrittenThroughTypelessViewsOfTheWholeBuffer)
{
    ComputeProgramHandle program = Program(kDxbcRawTripleComputeProgram);
    // Four elements of 8 bytes: the views cover all eight words.
    compute->CreateComputeBuffer(1, 4, 8, kComputeBufferRaw);
    compute->CreateComputeBuffer(2, 4, 8, kComputeBufferRaw);
    const ComputeBufferD3D11* record = store->FindComputeBuffer(2);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->view, nullptr);
    ASSERT_NE(record->unorderedView, nullptr);
    D3D11_BUFFER_DESC desc{};
    BufferOf(2)->GetDesc(&desc);
    EXPECT_EQ(desc.MiscFlags, UINT(D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS));
    D3D11_UNORDERED_ACCESS_VIEW_DESC uav{};
    static_cast<ID3D11UnorderedAccessView*>(AsD3D11Child(record->unorderedView))->GetDesc(&uav);
    EXPECT_EQ(uav.Format, DXGI_FORMAT_R32_TYPELESS);
    EXPECT_EQ(uav.ViewDimension, D3D11_UAV_DIMENSION_BUFFER);
    // A typeless 32-bit view counts words and not elements of the buffer: 4 elements of 8 bytes
    // are 32 bytes, so 8 words.
    EXPECT_EQ(uav.Buffer.NumElements, 8u);
    EXPECT_EQ(uav.Buffer.Flags, UINT(D3D11_BUFFER_UAV_FLAG_RAW));
    D3D11_SHADER_RESOURCE_VIEW_DESC srv{};
    static_cast<ID3D11ShaderResourceView*>(AsD3D11Child(record->view))->GetDesc(&srv);
    EXPECT_EQ(srv.Format, DXGI_FORMAT_R32_TYPELESS);
    // Raw access to a shader-resource view exists only in the extended buffer dimension, which
    // carries the flags field; the plain buffer dimension has none.
    EXPECT_EQ(srv.ViewDimension, D3D11_SRV_DIMENSION_BUFFEREX);
    EXPECT_EQ(srv.BufferEx.NumElements, 8u);
    EXPECT_EQ(srv.BufferEx.Flags, UINT(D3D11_BUFFEREX_SRV_FLAG_RAW));
    EXPECT_EQ(DebugName(AsD3D11Child(record->unorderedView)), "ComputeBuffer-UAV-4x8");
    EXPECT_EQ(DebugName(AsD3D11Child(record->view)), "ComputeBuffer-SRV-4x8");

    std::vector<uint32_t> words(8);
    // The values are above 65535, so a shader or view that handled only 16 bits of a word would
    // give wrong results.
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = uint32_t(70000 + 911 * i);
    compute->SetComputeBufferData(1, words.data(), 32);
    const uint32_t constants[4] = {17, 0, 0, 0};
    const ComputeConstantBufferID cb = Constants(constants);
    const ComputeBufferResource input{1, 0, -1, -1};
    const ComputeBufferResource output{2, 0, -1, -1};
    compute->UpdateComputeResources(0, nullptr, 0, nullptr, 1, &input, 1, &output);
    compute->DispatchComputeProgram(program, 2, 1, 1);
    const std::vector<uint32_t> got = Read<uint32_t>(2, 8);
    // Each word is tripled and the constant added: word 1 is 70911, so 3 * 70911 + 17 = 212750.
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(got[i], 3 * words[i] + 17) << i;
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
    compute->DestroyComputeConstantBuffers(1, &cb);
    compute->DestroyComputeProgram(program);
}

TEST_F(D3D11ComputeTest, AppendAndCounterBuffersCountWhatTheProgramTakesAndCopyTheCount)
{
    ComputeProgramHandle program = Program(kDxbcAppendThreadIdComputeProgram);
    // Counts land in a plain structured buffer of four words.
    compute->CreateComputeBuffer(9, 4, 4, 0);
    const uint32_t zeros[4] = {0, 0, 0, 0};
    // The same steps run once for each flag. The second pass creates ID 1 again without destroying
    // it, and expects a view with the new flag and a counter that starts from zero.
    for (uint32_t flags : {uint32_t(kComputeBufferAppend), uint32_t(kComputeBufferCounter)})
    {
        SCOPED_TRACE(flags);
        compute->SetComputeBufferData(9, zeros, sizeof(zeros));
        compute->CreateComputeBuffer(1, 16, 4, flags);
        const ComputeBufferD3D11* record = store->FindComputeBuffer(1);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->unorderedView, nullptr) << TakeD3D11DebugLogForTests();
        D3D11_UNORDERED_ACCESS_VIEW_DESC uav{};
        static_cast<ID3D11UnorderedAccessView*>(AsD3D11Child(record->unorderedView))->GetDesc(&uav);
        // The creation flags for append and counter, 2 and 4, have the same values as Direct3D's
        // view flags, so they can be compared directly.
        EXPECT_EQ(uav.Buffer.Flags, flags);
        // A marker that no thread ID of this test can equal, so elements which the program never
        // took can be told from written ones.
        std::vector<uint32_t> marks(16, 0xDDDDDDDDu);
        compute->SetComputeBufferData(1, marks.data(), 64);
        const ComputeBufferResource output{1, 0, -1, -1};
        // Eight threads take elements 0 to 7; binding again keeps the
        // counter, so the next four take 8 to 11.
        compute->UpdateComputeResources(0, nullptr, 0, nullptr, 0, nullptr, 1, &output);
        compute->DispatchComputeProgram(program, 2, 1, 1);
        // The offset is in bytes: this count goes to word 1 of buffer 9 and the later one, at
        // offset 8, to word 2. Words 0 and 3 must stay zero.
        compute->CopyComputeBufferCount(1, 9, 4);
        compute->UpdateComputeResources(0, nullptr, 0, nullptr, 0, nullptr, 1, &output);
        compute->DispatchComputeProgram(program, 1, 1, 1);
        compute->CopyComputeBufferCount(1, 9, 8);
        const std::vector<uint32_t> got = Read<uint32_t>(1, 16);
        std::vector<uint32_t> firstRun(got.begin(), got.begin() + 8), secondRun(got.begin() + 8, got.begin() + 12);
        // The order in which threads take counter values is not defined, so each run's share is
        // sorted before the comparison. The ranges themselves are fixed, because the two
        // dispatches write to the same view one after the other.
        std::sort(firstRun.begin(), firstRun.end());
        std::sort(secondRun.begin(), secondRun.end());
        EXPECT_EQ(firstRun, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
        // The program stores the thread's ID and not the counter value, so the second run writes 0
        // to 3 again, into elements 8 to 11.
        EXPECT_EQ(secondRun, (std::vector<uint32_t>{0, 1, 2, 3}));
        for (size_t i = 12; i < 16; ++i)
            EXPECT_EQ(got[i], 0xDDDDDDDDu) << i;
        EXPECT_EQ(Read<uint32_t>(9, 4), (std::vector<uint32_t>{0, 8, 12, 0}));
        EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
    }
    // A buffer without a counter copies nothing.
    compute->CopyComputeBufferCount(9, 9, 0);
    // The counts from the last pass are still there, so a stray write at offset 0 would show as a
    // changed first word.
    EXPECT_EQ(Read<uint32_t>(9, 4), (std::vector<uint32_t>{0, 8, 12, 0}));
    EXPECT_NE(TakeD3D11DebugLogForTests().find("CopyStructureCount: a view without an append or counter flag"),
              std::string::npos);
    compute->DestroyComputeProgram(program);
}

TEST_F(D3D11ComputeTest, TexturesSamplersAndRandomWriteTexturesReachTheComputeStage)
{
    // A 16 x 16 render texture with a random-write view, bound as the
    // target: handed to the compute stage it stops being the target.
    std::unique_ptr<uint8_t[]> memory(new uint8_t[GetRenderSurfaceSizeD3D11()]());
    auto* surface = reinterpret_cast<RenderColorSurfaceD3D11*>(memory.get());
    surface->colorSurface = 1;
    surface->samples = 1;
    surface->width = surface->height = 16;
    surface->depth = 1;
    surface->textureID = 30;
    surface->flags = kSurfaceFlagRandomWrite;
    ASSERT_TRUE(CreateColorSurfaceD3D11(*surface, kTexDim2D, 0, *store));
    ASSERT_NE(surface->m_UnorderedAccessView, nullptr);
    ASSERT_TRUE(targets->SetRenderTargets(1, &surface, nullptr, 0, -1, false));
    // Confirms that the surface really is the applied target first; without this the later check
    // that it was unbound would prove nothing.
    ASSERT_EQ(targets->GetAppliedFirstColor(), surface);
    // The two ones given here for texture 30 are the filter and wrap that the expected sampler key
    // further down repeats.
    store->SetTextureParams(30, 1, 1, 0, 0.0f, false, 0);

    // Texture 30 with its view at slot 3 and its own sampler at slot 2; the getters below look at
    // exactly these slots.
    const ComputeTextureResource texture{30, 3, 2};
    const int32_t builtin = int32_t((3u << 16) | 5u); // linear repeat at slot 5
    compute->UpdateComputeResources(1, &texture, 1, &builtin, 0, nullptr, 0, nullptr);
    EXPECT_NE(targets->GetAppliedFirstColor(), surface);
    ID3D11ShaderResourceView* view = nullptr;
    context->CSGetShaderResources(3, 1, &view);
    EXPECT_EQ(view, static_cast<ID3D11ShaderResourceView*>(AsD3D11Child(surface->m_ShaderResourceView)));
    if (view != nullptr)
        view->Release();
    ID3D11SamplerState* samplers[2] = {};
    // Slot 2 holds the sampler that came with the texture, slot 5 the inline built-in one.
    context->CSGetSamplers(2, 1, &samplers[0]);
    context->CSGetSamplers(5, 1, &samplers[1]);
    SamplerKeyD3D11 key = {};
    key.m_Filter = 1;
    key.m_Wrap = 1;
    // Comparing pointers works because the store is expected to hand out the same sampler object
    // again for an equal key.
    EXPECT_EQ(samplers[0], static_cast<ID3D11SamplerState*>(AsD3D11Child(store->GetSamplerState(key))));
    EXPECT_EQ(samplers[1], static_cast<ID3D11SamplerState*>(AsD3D11Child(store->GetBuiltinSampler(3))));
    for (ID3D11SamplerState* sampler : samplers)
        if (sampler != nullptr)
            sampler->Release();
    // Nothing reads the texture while the program writes it.
    ID3D11ShaderResourceView* noView = nullptr;
    context->CSSetShaderResources(3, 1, &noView);

    // The texture as a random-write target (the image bit): the gradient
    // program writes (x / 8, y / 8, 0.5, 1) into each texel.
    ComputeProgramHandle program = Program(kDxbcTexelGradientComputeProgram);
    const ComputeBufferResource image{30, 0 | kComputeResourceImageBit, -1, -1};
    compute->UpdateComputeResources(0, nullptr, 0, nullptr, 0, nullptr, 1, &image);
    compute->DispatchComputeProgram(program, 2, 2, 1);
    // The processor cannot map the render texture itself, so it is copied to a staging texture.
    // CopyResource needs the same size and mip count and a compatible format on both sides, hence
    // 16 x 16 with one mip and four 8-bit channels.
    D3D11_TEXTURE2D_DESC desc{
        16, 16, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0};
    ID3D11Texture2D* staging = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &staging), S_OK);
    context->CopyResource(staging, static_cast<ID3D11Resource*>(AsD3D11Child(surface->m_Texture)));
    D3D11_MAPPED_SUBRESOURCE mapped{};
    ASSERT_EQ(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            // Rows are stepped by the mapped pitch, which may be larger than the 64 bytes that 16
            // texels take.
            const uint8_t* texel = static_cast<const uint8_t*>(mapped.pData) + y * mapped.RowPitch + x * 4;
            // The gradient saturates in the 8-bit format: x = 4 gives 0.5, or 127.5 as a byte,
            // which the tolerance of 1 lets round either way, while x = 12 gives 1.5 and is stored
            // as 1.0, or 255.
            const float expected[4] = {std::min(x / 8.0f, 1.0f), std::min(y / 8.0f, 1.0f), 0.5f, 1.0f};
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(texel[c], expected[c] * 255.0f, 1.0f) << x << " " << y << " " << c;
        }
    context->Unmap(staging, 0);
    staging->Release();
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
    compute->DestroyComputeProgram(program);
    DestroyRenderSurfaceD3D11(*surface, *store, *targets);
}

TEST_F(D3D11ComputeTest, ABufferBindsAtAStageSlotAndIndirectDrawsFindTheirArguments)
{
    compute->CreateComputeBuffer(4, 8, 16, 0);
    compute->CreateComputeBuffer(5, 4, 4, kComputeBufferIndirectArguments);
    const ComputeBufferD3D11* record = store->FindComputeBuffer(4);
    ASSERT_NE(record, nullptr);
    ID3D11ShaderResourceView* expected = static_cast<ID3D11ShaderResourceView*>(AsD3D11Child(record->view));
    // Pairs each stage number with the context getter of that stage, as a pointer to member, so
    // that one loop can check all five. The calling convention has to be part of the pointer type
    // to match the interface's methods.
    struct Stage
    {
        int stage;
        void (STDMETHODCALLTYPE ID3D11DeviceContext::*get)(UINT, UINT, ID3D11ShaderResourceView**);
    } stages[] = {{1, &ID3D11DeviceContext::VSGetShaderResources},
                  {2, &ID3D11DeviceContext::PSGetShaderResources},
                  {3, &ID3D11DeviceContext::GSGetShaderResources},
                  {4, &ID3D11DeviceContext::HSGetShaderResources},
                  {5, &ID3D11DeviceContext::DSGetShaderResources}};
    for (const Stage& s : stages)
    {
        // Buffer 4 goes to slot 6 of the stage; the getter then has to return the very view that
        // the store holds for it.
        EXPECT_TRUE(compute->SetStageComputeBuffer(s.stage, 6, 4)) << s.stage;
        ID3D11ShaderResourceView* got = nullptr;
        (context->*s.get)(6, 1, &got);
        EXPECT_EQ(got, expected) << s.stage;
        if (got != nullptr)
            got->Release();
        // An ID without a view takes the slot's view away.
        EXPECT_TRUE(compute->SetStageComputeBuffer(s.stage, 6, 77)) << s.stage;
        (context->*s.get)(6, 1, &got);
        EXPECT_EQ(got, nullptr) << s.stage;
    }
    // Stages 0 and 6 lie just outside the range 1 to 5, and slots -1 and 128 just outside the 128
    // shader-resource slots, 0 to 127, of a Direct3D 11 stage.
    EXPECT_FALSE(compute->SetStageComputeBuffer(0, 6, 4));
    EXPECT_FALSE(compute->SetStageComputeBuffer(6, 6, 4));
    EXPECT_FALSE(compute->SetStageComputeBuffer(2, -1, 4));
    EXPECT_FALSE(compute->SetStageComputeBuffer(2, 128, 4));

    EXPECT_EQ(compute->GetIndirectArgumentsBuffer(5), BufferOf(5));
    EXPECT_NE(BufferOf(5), nullptr);
    EXPECT_EQ(compute->GetIndirectArgumentsBuffer(6), nullptr);
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
}

TEST_F(D3D11ComputeTest, DataIsClampedToTheBufferAndBadArgumentsDoNothing)
{
    compute->CreateComputeBuffer(1, 4, 4, 0);
    compute->CreateComputeBuffer(2, 4, 4, 0);
    ASSERT_EQ(compute->GetComputeBufferCount(), 2u);
    // 64 bytes given to a 16-byte buffer: the first 16 land, nothing past it
    // is asked of the device.
    std::vector<uint8_t> pattern(64);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = uint8_t(3 + 5 * i);
    compute->SetComputeBufferData(1, pattern.data(), pattern.size());
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
    // Reading 64 fills 16 and leaves the rest alone.
    std::vector<uint8_t> back(64, 0xAB);
    compute->GetComputeBufferData(1, back.data(), back.size());
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 16, pattern.begin()));
    EXPECT_TRUE(std::all_of(back.begin() + 16, back.end(), [](uint8_t b) { return b == 0xAB; }));

    // No data, no size, no destination, unknown IDs: nothing happens.
    compute->SetComputeBufferData(2, nullptr, 16);
    compute->SetComputeBufferData(2, pattern.data(), 0);
    compute->SetComputeBufferData(99, pattern.data(), 16);
    compute->GetComputeBufferData(1, nullptr, 16);
    std::vector<uint8_t> untouched(16, 0x5A);
    compute->GetComputeBufferData(99, untouched.data(), 16);
    EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](uint8_t b) { return b == 0x5A; }));
    compute->CopyComputeBufferCount(99, 1, 0);
    // A default-made handle is an invalid one, so both kinds of dispatch must return before they
    // reach the context.
    compute->DispatchComputeProgram(ComputeProgramHandle(), 1, 1, 1);
    compute->DispatchComputeProgramIndirect(ComputeProgramHandle(), 2, 0);
    EXPECT_FALSE(compute->CreateComputeProgram(nullptr, 0).IsValid());
    // Bytecode from a game file that the device does not take: a truncated
    // container, a pixel program. No handle, and the result on the console.
    std::vector<uint8_t> code = Assemble(kDxbcScaleOffsetComputeProgram);
    const std::vector<uint8_t> pixel = Assemble(kDxbcVertexColorPixelProgram);
    {
        d3d11test::ConsoleCapture console;
        EXPECT_FALSE(compute->CreateComputeProgram(code.data(), code.size() / 2).IsValid());
        EXPECT_FALSE(compute->CreateComputeProgram(pixel.data(), pixel.size()).IsValid());
        // 0x80070057 is E_INVALIDARG, the device's answer to bytecode it does not accept.
        EXPECT_NE(console.Text().find("d3d11: failed to create compute shader [0x80070057]"), std::string::npos);
    }
    // The refused shaders may have left messages of the layer; they are dropped so that the next
    // check sees only what the refused buffers cause.
    TakeD3D11DebugLogForTests();

    // Sizes whose product does not fit 32 bits are refused with a message
    // and make no buffer.
    {
        d3d11test::ConsoleCapture console;
        // 2^20 elements of 2^13 bytes make 2^33 bytes. Cut to 32 bits that would be 0, so the
        // product has to be checked at full width before it becomes a buffer size.
        compute->CreateComputeBuffer(3, size_t(1) << 20, size_t(1) << 13, 0);
        compute->CreateComputeBuffer(4, 0, 4, 0);
        EXPECT_NE(console.Text().find("d3d11: compute buffer of 1048576 x 8192 bytes refused"), std::string::npos);
        EXPECT_NE(console.Text().find("d3d11: compute buffer of 0 x 4 bytes refused"), std::string::npos);
    }
    EXPECT_EQ(BufferOf(3), nullptr);
    EXPECT_EQ(BufferOf(4), nullptr);
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");

    // Constant data past the block or larger than the buffer is kept inside
    // both; an unknown buffer or a negative bind point binds nothing.
    const uint32_t small = 16;
    ComputeConstantBufferID cb = 0;
    compute->CreateComputeConstantBuffers(1, &small, &cb);
    const uint32_t huge = 4096, offset = 48, farOffset = 100;
    const int bind = 2, none = -1;
    // The size of 4096 is cut twice: from offset 48 the 64-byte block has only 16 bytes left, and
    // the buffer holds 16 as well.
    compute->UpdateComputeConstantBuffers(1, &cb, 1, pattern.size(), pattern.data(), &huge, &offset, &bind);
    // Offset 100 is past the end of the 64-byte block, so there is nothing that may be copied from
    // it.
    compute->UpdateComputeConstantBuffers(1, &cb, 1, pattern.size(), pattern.data(), &small, &farOffset, &bind);
    const ComputeConstantBufferID unknown = 1234;
    compute->UpdateComputeConstantBuffers(1, &unknown, 1, pattern.size(), pattern.data(), &small, &offset, &bind);
    compute->UpdateComputeConstantBuffers(1, &cb, 1, pattern.size(), pattern.data(), &small, &offset, &none);
    ID3D11Buffer* boundCb = nullptr;
    // Only the binding at slot 2 is checked, which must have survived the calls with the unknown
    // buffer and with bind point -1.
    context->CSGetConstantBuffers(2, 1, &boundCb);
    EXPECT_NE(boundCb, nullptr);
    if (boundCb != nullptr)
        boundCb->Release();
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");

    // DestroyComputeBuffer(0) does nothing; the others go.
    compute->DestroyComputeBuffer(0);
    // Buffer 2 and the constant buffer are left alive on purpose of the tear-down, where the
    // compute object's destructor releases them.
    EXPECT_NE(BufferOf(1), nullptr);
    EXPECT_NE(BufferOf(2), nullptr);
    compute->DestroyComputeBuffer(1);
    EXPECT_EQ(store->FindComputeBuffer(1), nullptr);
    EXPECT_NE(BufferOf(2), nullptr);
}

// Below 11_0 there are buffers without views (from 10_0) and no programs;
// below 10_0 no buffers at all.
TEST(D3D11ComputeLevelTest, A10_1DeviceGetsBuffersWithoutViewsThatStillReadBack)
{
    // The last argument keeps a value that is already set in the environment. The variable has to
    // be in place before the device is created, since the Vulkan loader reads it when an instance
    // is made.
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 0);
    const D3D_FEATURE_LEVEL level10_1 = D3D_FEATURE_LEVEL_10_1;
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    // Only one level is offered, so the device is made at exactly 10_1 or not at all; a machine
    // without one skips the test.
    if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level10_1, 1, D3D11_SDK_VERSION,
                                 &device, nullptr, &context)))
        GTEST_SKIP() << "no Vulkan device";
    TakeD3D11DebugLogForTests();
    {
        // Everything that may hold references on the device lives in this inner scope and is
        // destroyed, last made first, before the final releases below.
        ScopedGraphicsCaps caps;
        std::unique_ptr<D3D11ResourceApi> api = CreateD3D11ResourceApi(device, context);
        TextureStoreD3D11 store(*api, D3D11TextureLimits());
        // Level 4 stands for 10_1. No targets are passed, so nothing would be rebound.
        D3D11Compute compute(device, context, store, 4);
        compute.CreateComputeBuffer(1, 4, 4, 0);
        compute.CreateComputeBuffer(2, 2, 4, kComputeBufferIndirectArguments);
        const ComputeBufferD3D11* record = store.FindComputeBuffer(1);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->buffer, nullptr) << TakeD3D11DebugLogForTests();
        EXPECT_EQ(record->view, nullptr);
        EXPECT_EQ(record->unorderedView, nullptr);
        D3D11_BUFFER_DESC desc{};
        static_cast<ID3D11Buffer*>(AsD3D11Child(record->buffer))->GetDesc(&desc);
        // Unordered access is left out of the bind flags at this level, though the buffer is made
        // with the same arguments as in the 11_0 tests.
        EXPECT_EQ(desc.BindFlags, UINT(D3D11_BIND_SHADER_RESOURCE));
        const float values[4] = {1.25f, -2.5f, 1e6f, 0.0f};
        compute.SetComputeBufferData(1, values, sizeof(values));
        float back[4] = {};
        compute.GetComputeBufferData(1, back, sizeof(back));
        EXPECT_EQ(std::memcmp(back, values, sizeof(values)), 0);
        // The arguments buffer has its 12 bytes but no indirect flag, and no
        // indirect draw takes it.
        const ComputeBufferD3D11* arguments = store.FindComputeBuffer(2);
        ASSERT_NE(arguments, nullptr);
        ASSERT_NE(arguments->buffer, nullptr);
        static_cast<ID3D11Buffer*>(AsD3D11Child(arguments->buffer))->GetDesc(&desc);
        EXPECT_EQ(desc.ByteWidth, 12u);
        EXPECT_EQ(desc.MiscFlags, 0u);
        // The buffer exists, but the level alone makes the lookup answer null.
        EXPECT_EQ(compute.GetIndirectArgumentsBuffer(2), nullptr);
        const std::vector<uint8_t> code = Assemble(kDxbcScaleOffsetComputeProgram);
        EXPECT_FALSE(compute.CreateComputeProgram(code.data(), code.size()).IsValid());
        EXPECT_EQ(TakeD3D11DebugLogForTests(), "");

        // The device is still the 10_1 one; only the level given, 2 (9.3), differs. So the refusal
        // comes from the level and not from the device.
        D3D11Compute old(device, context, store, 2);
        old.CreateComputeBuffer(7, 4, 4, 0);
        EXPECT_EQ(store.FindComputeBuffer(7), nullptr);
    }
    context->Release();
    // Release returns the references that remain: zero shows that the store, the compute objects
    // and the context gave all of theirs back.
    EXPECT_EQ(device->Release(), 0u);
}
} // namespace d3d11_compute_tests
