/*
 * Checks the descriptor path on a real device, from root signature layouts through CPU descriptors
 * and samplers to tables bound on a command list. The layout and sampler tests run tables of cases
 * against the builders, and the allocator and cache tests follow page counts and reference counts
 * through a fixed sequence, so their steps depend on the ones before. The last test joins the
 * parts: it binds tables for two draws in one list, looks at what was taken and uploaded, then
 * executes the list and waits for it.
 */
#include "Runtime/GfxDevice/D3D12/D3D12CpuDescriptorAllocator.h"
#include "Runtime/GfxDevice/D3D12/D3D12DescriptorBinding.h"
#include "Runtime/GfxDevice/D3D12/D3D12DescriptorHeapBlock.h"
#include "Runtime/GfxDevice/D3D12/D3D12DeviceCore.h"
#include "Runtime/GfxDevice/D3D12/D3D12RootSignature.h"
#include "Runtime/GfxDevice/D3D12/D3D12Samplers.h"
#include "Runtime/GfxDevice/D3D12/D3D12TestDevice.h"
#include "Runtime/GfxDevice/D3D12/D3D12UploadPage.h"
#include "Runtime/Textures/TextureSettings.h"
#include "Tools/DxbcAssembler/DxbcAssembler.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Each vector is indexed by shader stage and may be shorter than the stage count: the stages it
// leaves out keep a count of zero. Index 0 is the vertex stage (or compute), 1 the pixel stage and
// 4 the domain stage, as the layout cases show.
D3D12RootSignatureKey Key(std::vector<int> srvs, std::vector<int> cbvs, std::vector<int> samplers, int uavs,
                          bool compute = false)
{
    D3D12RootSignatureKey key;
    // Clears padding bytes as well, because keys are compared with memcmp further down.
    std::memset(&key, 0, sizeof(key));
    for (size_t i = 0; i < srvs.size(); ++i)
        key.srvCount[i] = uint8_t(srvs[i]);
    for (size_t i = 0; i < cbvs.size(); ++i)
        key.cbvCount[i] = uint8_t(cbvs[i]);
    for (size_t i = 0; i < samplers.size(); ++i)
        key.samplerCount[i] = uint8_t(samplers[i]);
    // The random-write count and the compute flag share one byte, with the flag in the top bit:
    // one view in a compute key gives 0x81, three views in a graphics key give 0x03.
    key.uavAndCompute = uint8_t(uavs | (compute ? 0x80 : 0));
    return key;
}

// One expected root parameter: its visibility and its ranges as (type,
// count, offset).
struct Parameter
{
    D3D12_SHADER_VISIBILITY visibility;
    std::vector<std::vector<uint32_t>> ranges;
};

// A key with the layout it must produce. viewTables and samplerTables hold, for each stage, the
// index of its root parameter, and uavTable the index of the random-write table; kNone stands
// where there is no such table.
struct LayoutCase
{
    const char* name;
    D3D12RootSignatureKey key;
    std::vector<Parameter> parameters;
    std::vector<int> viewTables;
    std::vector<int> samplerTables;
    int uavTable;
};

constexpr uint32_t kSrv = D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
constexpr uint32_t kCbv = D3D12_DESCRIPTOR_RANGE_TYPE_CBV;
constexpr uint32_t kSampler = D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER;
constexpr uint32_t kUav = D3D12_DESCRIPTOR_RANGE_TYPE_UAV;
// Offset of a range that follows whatever precedes it in the table. The cases expect it on sampler
// and random-write ranges, while views and constant buffers get explicit offsets.
constexpr uint32_t kAppend = D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND;
constexpr int kNone = 255;

// Parameters are numbered in stage order, views before samplers, with random-write views last. In
// the second case the vertex stage has 2 views and 3 constant buffers, which share table 0 with
// the constant buffers at offset 2; its samplers take table 1, since D3D12 does not allow samplers
// in a table with views. The pixel stage follows with tables 2 and 3.
const std::vector<LayoutCase>& LayoutCases()
{
    static const std::vector<LayoutCase> cases = {
        {"pixel views only",
         Key({0, 1}, {}, {}, 0),
         {{D3D12_SHADER_VISIBILITY_PIXEL, {{kSrv, 1, 0}}}},
         {kNone, 0, kNone, kNone, kNone},
         {kNone, kNone, kNone, kNone, kNone},
         kNone},
        {"views, constant buffers and samplers",
         Key({2, 1}, {3, 1}, {1, 2}, 0),
         {{D3D12_SHADER_VISIBILITY_VERTEX, {{kSrv, 2, 0}, {kCbv, 3, 2}}},
          {D3D12_SHADER_VISIBILITY_VERTEX, {{kSampler, 1, kAppend}}},
          {D3D12_SHADER_VISIBILITY_PIXEL, {{kSrv, 1, 0}, {kCbv, 1, 1}}},
          {D3D12_SHADER_VISIBILITY_PIXEL, {{kSampler, 2, kAppend}}}},
         {0, 2, kNone, kNone, kNone},
         {1, 3, kNone, kNone, kNone},
         kNone},
        {"constant buffers alone, then random-write views",
         Key({0, 0, 0, 0, 0}, {0, 0, 0, 0, 2}, {}, 3),
         {{D3D12_SHADER_VISIBILITY_DOMAIN, {{kCbv, 2, 0}}}, {D3D12_SHADER_VISIBILITY_ALL, {{kUav, 3, kAppend}}}},
         {kNone, kNone, kNone, kNone, 0},
         {kNone, kNone, kNone, kNone, kNone},
         1},
        {"compute: every table visible to all",
         Key({1}, {1}, {1}, 1, true),
         {{D3D12_SHADER_VISIBILITY_ALL, {{kSrv, 1, 0}, {kCbv, 1, 1}}},
          {D3D12_SHADER_VISIBILITY_ALL, {{kSampler, 1, kAppend}}},
          {D3D12_SHADER_VISIBILITY_ALL, {{kUav, 1, kAppend}}}},
         {0, kNone, kNone, kNone, kNone},
         {1, kNone, kNone, kNone, kNone},
         2},
        {"nothing at all",
         Key({}, {}, {}, 0),
         {},
         {kNone, kNone, kNone, kNone, kNone},
         {kNone, kNone, kNone, kNone, kNone},
         kNone},
    };
    return cases;
}

class D3D12DescriptorsTest : public D3D12DeviceTest
{
};

TEST_F(D3D12DescriptorsTest, RootSignatureLayoutsAreSerializedAndCreated)
{
    // Each case is checked twice: first the description built from the key, then the signature the
    // device creates from that key.
    for (const LayoutCase& c : LayoutCases())
    {
        SCOPED_TRACE(c.name);
        D3D12RootSignatureLayout layout;
        BuildD3D12RootSignatureLayout(c.key, &layout);
        // An assertion rather than an expectation, because the loop below indexes pParameters by
        // the expected count.
        ASSERT_EQ(layout.desc.NumParameters, c.parameters.size());
        // The flag is expected for every case, the compute one included.
        EXPECT_EQ(layout.desc.Flags, D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT);
        for (size_t p = 0; p < c.parameters.size(); ++p)
        {
            const D3D12_ROOT_PARAMETER& parameter = layout.desc.pParameters[p];
            EXPECT_EQ(parameter.ParameterType, D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE);
            EXPECT_EQ(parameter.ShaderVisibility, c.parameters[p].visibility) << p;
            ASSERT_EQ(parameter.DescriptorTable.NumDescriptorRanges, c.parameters[p].ranges.size()) << p;
            for (size_t r = 0; r < c.parameters[p].ranges.size(); ++r)
            {
                const D3D12_DESCRIPTOR_RANGE& range = parameter.DescriptorTable.pDescriptorRanges[r];
                EXPECT_EQ(uint32_t(range.RangeType), c.parameters[p].ranges[r][0]) << p << " " << r;
                EXPECT_EQ(range.NumDescriptors, c.parameters[p].ranges[r][1]) << p << " " << r;
                EXPECT_EQ(range.OffsetInDescriptorsFromTableStart, c.parameters[p].ranges[r][2]) << p << " " << r;
                // Every range starts at register 0 of space 0, so a program's slots must be
                // numbered from zero within each kind.
                EXPECT_EQ(range.BaseShaderRegister, 0u);
                EXPECT_EQ(range.RegisterSpace, 0u);
            }
        }
        // The signature is freed through its own destroy function, also when an assertion leaves
        // the test early.
        std::unique_ptr<D3D12RootSignature, void (*)(D3D12RootSignature*)> signature(
            CreateD3D12RootSignature(m_Device, c.key), &DestroyD3D12RootSignature);
        ASSERT_NE(signature, nullptr);
        EXPECT_NE(signature->signature, nullptr);
        for (int stage = 0; stage < kD3D12ShaderStageCount; ++stage)
        {
            EXPECT_EQ(signature->viewTable[stage], c.viewTables[stage]) << stage;
            EXPECT_EQ(signature->samplerTable[stage], c.samplerTables[stage]) << stage;
        }
        EXPECT_EQ(signature->uavTable, c.uavTable);
        // The signature carries the key it was made from, byte for byte.
        EXPECT_EQ(std::memcmp(&signature->key, &c.key, sizeof(c.key)), 0);
    }
}

TEST_F(D3D12DescriptorsTest, ARootSignatureThatCannotBeCreatedIsNullWithAMessage)
{
    FailD3D12CreationForTests("a root signature");
    EXPECT_EQ(CreateD3D12RootSignature(m_Device, Key({1}, {}, {}, 0)), nullptr);
    // Null ends the forced failure, so that it does not reach creations made after this point.
    FailD3D12CreationForTests(nullptr);
    EXPECT_NE(Printed().find("d3d12: could not create a root signature (0x8007000e).\n"), std::string::npos);
}

// The builder's DXBC checksum agrees with the runtime's on the containers it
// serializes, those whose padding spills into a second block included.
TEST_F(D3D12DescriptorsTest, TheBuilderChecksumMatchesTheRuntimeOnSerializedRootSignatures)
{
    // The serializer is fetched as a function pointer at run time, so the test first makes sure
    // that there is one.
    PFN_D3D12_SERIALIZE_ROOT_SIGNATURE serialize = GetD3D12SerializeRootSignature();
    ASSERT_NE(serialize, nullptr);
    bool spilled = false;
    // One more view table on each round, starting from none, gives containers of different sizes
    // and so different lengths of padding.
    for (int stages = 0; stages <= kD3D12ShaderStageCount; ++stages)
    {
        std::vector<int> srvs(size_t(stages), 1);
        D3D12RootSignatureLayout layout;
        BuildD3D12RootSignatureLayout(Key(srvs, {}, {}, 0), &layout);
        ID3DBlob* blob = nullptr;
        ID3DBlob* errors = nullptr;
        ASSERT_EQ(serialize(&layout.desc, D3D_ROOT_SIGNATURE_VERSION_1, &blob, &errors), S_OK);
        const uint8_t* bytes = static_cast<const uint8_t*>(blob->GetBufferPointer());
        const size_t size = blob->GetBufferSize();
        // The checksum leaves out the first 20 bytes, and its last 64-byte block also has to hold
        // the length. A remainder of 56 or more leaves no room for that, so another block is
        // needed: 140 bytes leave 120, and 120 % 64 = 56 spills.
        spilled = spilled || (size - 20) % 64 >= 56;
        uint32_t checksum[4];
        ComputeDxbcChecksum(bytes, size, checksum);
        // The stored checksum is the 16 bytes after the four-byte tag at the start of the
        // container.
        EXPECT_EQ(std::memcmp(checksum, bytes + 4, 16), 0) << stages << " tables, " << size << " bytes";
        blob->Release();
        if (errors != nullptr)
            errors->Release();
    }
    // Without such a size the comparisons above could all pass and the spilling branch would never
    // have run.
    EXPECT_TRUE(spilled) << "no container needed the second padding block";
}

TEST_F(D3D12DescriptorsTest, CpuDescriptorsComeInPagesOf256AndFreedOnesAreReused)
{
    D3D12CpuDescriptorAllocator allocator(m_Device, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    const uint32_t increment = m_Device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    std::vector<D3D12CpuDescriptor> taken;
    // Exactly one page's worth, so the page count must still be 1 after the loop.
    for (int i = 0; i < 256; ++i)
        taken.push_back(allocator.Allocate());
    EXPECT_EQ(allocator.PageCount(), 1u);
    // Index 0 first, then upwards.
    EXPECT_EQ(taken[1].handle.ptr, taken[0].handle.ptr + increment);
    EXPECT_EQ(taken[255].handle.ptr, taken[0].handle.ptr + 255 * increment);
    // The 257th descriptor finds the first page full and opens a second one.
    const D3D12CpuDescriptor second = allocator.Allocate();
    EXPECT_EQ(allocator.PageCount(), 2u);
    EXPECT_NE(second.page, taken[0].page);
    // Freed on the first page: found again once the second page is full.
    allocator.Free(taken[7]);
    // The second page has 255 descriptors left after the one taken above. Filling it shows that
    // the allocator stays on its current page and does not go back to the freed slot at once.
    for (int i = 0; i < 255; ++i)
        EXPECT_EQ(allocator.Allocate().page, second.page);
    // With both pages full but for slot 7 of the first, the next descriptor must be that slot, and
    // no third page may appear.
    const D3D12CpuDescriptor again = allocator.Allocate();
    EXPECT_EQ(again.page, taken[0].page);
    EXPECT_EQ(again.handle.ptr, taken[7].handle.ptr);
    EXPECT_EQ(allocator.PageCount(), 2u);
}

TEST_F(D3D12DescriptorsTest, SamplersAreSharedBySettingsAndTranslated)
{
    D3D12CpuDescriptorAllocator allocator(m_Device, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
    D3D12SamplerCache cache(m_Device, allocator);
    // A new cache already holds one entry, the default sampler, which is why the sizes below are
    // one higher than the number of samplers asked for.
    EXPECT_EQ(cache.Size(), 1u);
    D3D12SamplerState a(kTexFilterBilinear, kTexWrapClamp);
    D3D12SamplerState b(kTexFilterBilinear, kTexWrapClamp);
    const D3D12_CPU_DESCRIPTOR_HANDLE ha = a.GetDescriptor(cache);
    // Equal settings lead to the same descriptor, and each state holds its own reference to it.
    EXPECT_EQ(b.GetDescriptor(cache).ptr, ha.ptr);
    EXPECT_EQ(cache.ReferenceCount(a.Key()), 2u);
    EXPECT_NE(ha.ptr, cache.DefaultSampler().handle.ptr);

    // The same settings again: not dirty, nothing taken.
    b.SetParams(kTexFilterBilinear, kTexWrapClamp, 0, 0.0f, false);
    EXPECT_FALSE(b.IsDirty());
    // Another filter: the old reference goes, a new sampler comes.
    b.SetParams(kTexFilterTrilinear, kTexWrapClamp, 0, 0.0f, false);
    EXPECT_TRUE(b.IsDirty());
    EXPECT_NE(b.GetDescriptor(cache).ptr, ha.ptr);
    EXPECT_EQ(cache.ReferenceCount(a.Key()), 1u);
    // The default sampler, the bilinear one that a still holds and the trilinear one that b now
    // holds.
    EXPECT_EQ(cache.Size(), 3u);
    // A NaN bias never compares equal, so it always counts as changed.
    b.SetParams(kTexFilterTrilinear, kTexWrapClamp, 0, std::nanf(""), false);
    // Takes up the pending change first, so that the dirty flag checked below can only come from
    // the second call with the same NaN.
    b.GetDescriptor(cache);
    b.SetParams(kTexFilterTrilinear, kTexWrapClamp, 0, std::nanf(""), false);
    EXPECT_TRUE(b.IsDirty());
    b.Release(cache);
    a.Release(cache);
    // Once both states have let go, their entries leave the cache and the default sampler alone
    // remains.
    EXPECT_EQ(cache.Size(), 1u);

    // The built-in point-repeat state is the default sampler's settings.
    {
        // Four states but three new entries, because state 2 resolves to the default sampler: 1 +
        // 3 = 4. The inner scope ends their lifetime, and the size check after it shows that the
        // references were given back.
        D3D12BuiltinSamplerStates builtins(cache);
        EXPECT_EQ(builtins.Get(2).ptr, cache.DefaultSampler().handle.ptr);
        EXPECT_NE(builtins.Get(1).ptr, builtins.Get(3).ptr);
        EXPECT_NE(builtins.Get(0).ptr, builtins.Get(2).ptr);
        EXPECT_EQ(cache.Size(), 4u);
    }
    EXPECT_EQ(cache.Size(), 1u);

    struct Case
    {
        D3D12SamplerKey key;
        D3D12_FILTER filter;
        D3D12_TEXTURE_ADDRESS_MODE address;
    };
    // Anisotropy 1 leaves the bilinear filter as it is, while 2 turns even a nearest filter into
    // the anisotropic one. The compare flag goes first: with anisotropy 8 the nearest filter
    // becomes the point comparison filter. A trilinear compare sampler filters linearly within a
    // mip but picks the mip by point.
    const Case cases[] = {
        {{0.0f, kTexFilterNearest, kTexWrapRepeat, 0, 0},
         D3D12_FILTER_MIN_MAG_MIP_POINT,
         D3D12_TEXTURE_ADDRESS_MODE_WRAP},
        {{0.0f, kTexFilterBilinear, kTexWrapClamp, 1, 0},
         D3D12_FILTER_MIN_MAG_LINEAR_MIP_POINT,
         D3D12_TEXTURE_ADDRESS_MODE_CLAMP},
        {{0.0f, kTexFilterTrilinear, kTexWrapRepeat, 0, 0},
         D3D12_FILTER_MIN_MAG_MIP_LINEAR,
         D3D12_TEXTURE_ADDRESS_MODE_WRAP},
        {{0.0f, kTexFilterNearest, kTexWrapRepeat, 2, 0}, D3D12_FILTER_ANISOTROPIC, D3D12_TEXTURE_ADDRESS_MODE_WRAP},
        {{0.0f, kTexFilterNearest, kTexWrapClamp, 8, kD3D12SamplerFlagCompare},
         D3D12_FILTER_COMPARISON_MIN_MAG_MIP_POINT,
         D3D12_TEXTURE_ADDRESS_MODE_CLAMP},
        {{0.0f, kTexFilterTrilinear, kTexWrapClamp, 0, kD3D12SamplerFlagCompare},
         D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT,
         D3D12_TEXTURE_ADDRESS_MODE_CLAMP},
    };
    for (const Case& c : cases)
    {
        const D3D12_SAMPLER_DESC desc = BuildD3D12SamplerDesc(c.key);
        EXPECT_EQ(desc.Filter, c.filter) << int(c.key.filter) << " " << int(c.key.anisotropy);
        EXPECT_EQ(desc.AddressU, c.address);
        EXPECT_EQ(desc.AddressW, c.address);
        // The comparison function is set for every sampler, those without the compare flag
        // included.
        EXPECT_EQ(desc.ComparisonFunc, D3D12_COMPARISON_FUNC_LESS);
        // Passed on unchanged, so a key with anisotropy 0 gives 0 here.
        EXPECT_EQ(desc.MaxAnisotropy, c.key.anisotropy);
    }
}

// A 4 x 4 RGBA8 texture or a 256-byte buffer in the default heap, made in
// `state`.
ID3D12Resource* MakeResource(D3D12_RESOURCE_DIMENSION dimension, D3D12_RESOURCE_STATES state)
{
    D3D12_HEAP_PROPERTIES heap;
    std::memset(&heap, 0, sizeof(heap));
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    D3D12_RESOURCE_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.Dimension = dimension;
    const bool texture = dimension == D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    // For a buffer the width is its size in bytes, and D3D12 requires height 1, an unknown format
    // and the row-major layout.
    desc.Width = texture ? 4 : 256;
    desc.Height = texture ? 4 : 1;
    desc.DepthOrArraySize = desc.MipLevels = 1;
    desc.Format = texture ? DXGI_FORMAT_R8G8B8A8_UNORM : DXGI_FORMAT_UNKNOWN;
    desc.SampleDesc.Count = 1;
    desc.Layout = texture ? D3D12_TEXTURE_LAYOUT_UNKNOWN : D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    ID3D12Resource* resource = nullptr;
    // The caller owns the one reference of the resource that comes back, and gets null when
    // creation fails.
    if (GetD3D12Device()->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr,
                                                  IidOf<ID3D12Resource>(), reinterpret_cast<void**>(&resource)) != S_OK)
        return nullptr;
    return resource;
}

// Tables copied into shader-visible blocks and set on a real list, with
// the root signature, then executed: no validation message.
TEST_F(D3D12DescriptorsTest, TablesAreCopiedIntoFreshDescriptorsPerDraw)
{
    std::unique_ptr<D3D12DeviceCore> core(D3D12DeviceCore::Create(m_Device, m_Queue));
    ASSERT_NE(core, nullptr);
    {
        // The allocators, the cache and the null views live in this inner scope and are gone
        // before the core is destroyed at the end of the test.
        D3D12CpuDescriptorAllocator views(m_Device, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
        D3D12CpuDescriptorAllocator samplers(m_Device, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
        D3D12SamplerCache cache(m_Device, samplers);
        D3D12NullDescriptors nulls;
        ASSERT_TRUE(nulls.Create(m_Device, views));
        // Pixel stage: 2 views, 1 constant buffer, 2 samplers. Vertex stage: 1 constant buffer.
        // That makes 4 view descriptors and 2 samplers for each draw.
        const D3D12RootSignatureKey key = Key({0, 2}, {1, 1}, {0, 2}, 0);
        std::unique_ptr<D3D12RootSignature, void (*)(D3D12RootSignature*)> signature(
            CreateD3D12RootSignature(m_Device, key), &DestroyD3D12RootSignature);
        ASSERT_NE(signature, nullptr);

        D3D12DescriptorSources sources;
        // The view handles stay the null views throughout: the resources put in below matter for
        // the states a draw asks for, not for what the descriptors show.
        sources.Reset(nulls, cache.DefaultSampler().handle);
        const float constants[4] = {1, 2, 3, 4};
        D3D12ConstantBufferRecord record;
        record.data = constants;
        record.size = sizeof(constants);
        // The pixel stage gets a record, while the vertex stage's constant buffer slot stays empty
        // and still takes its descriptor.
        sources.stages[1].constantBuffers[0] = &record;
        // A texture in view slot 0 and a buffer in slot 1: the texture is
        // needed in the shader-resource state, the buffer in generic read.
        ID3D12Resource* texture =
            MakeResource(D3D12_RESOURCE_DIMENSION_TEXTURE2D, D3D12_RESOURCE_STATES(kD3D12StateShaderResource));
        ID3D12Resource* buffer = MakeResource(D3D12_RESOURCE_DIMENSION_BUFFER, D3D12_RESOURCE_STATE_COMMON);
        ASSERT_NE(texture, nullptr);
        ASSERT_NE(buffer, nullptr);
        // The core learns the state the texture was made in, so the tracking starts from the real
        // one.
        core->SetResourceState(texture, kD3D12StateShaderResource);
        sources.stages[1].viewResources[0] = texture;
        sources.stages[1].viewResources[1] = buffer;
        // The value is a mask: 2 sets bit 1, which marks slot 1 as the buffer.
        sources.stages[1].bufferViews = 2;

        D3D12CommandListContext* context = core->CurrentContext();
        // Descriptor tables are set against the list's current root signature, so this has to come
        // before any binding.
        context->GetCommandList()->SetGraphicsRootSignature(signature->signature);
        for (int draw = 0; draw < 2; ++draw)
        {
            D3D12DescriptorHeapBlock* viewBlock = nullptr;
            D3D12DescriptorHeapBlock* samplerBlock = nullptr;
            ASSERT_TRUE(D3D12DescriptorBinding::BindDescriptorHeaps(*context, key, &viewBlock, &samplerBlock));
            // Binding the heaps makes sure of room without counting it as used: the count is still
            // 0 before the first draw's tables and 4 before the second's. The second draw must not
            // write over the first one's descriptors, because the GPU has not read them yet.
            EXPECT_EQ(viewBlock->Used(), uint32_t(draw * 4));
            ASSERT_TRUE(D3D12DescriptorBinding::BindDescriptorTables(*context, m_Device, false, *signature, sources,
                                                                     nulls, viewBlock, samplerBlock));
            // 2 views + 1 constant buffer (pixel), 1 constant buffer (vertex).
            EXPECT_EQ(viewBlock->Used(), uint32_t(draw * 4 + 4));
            EXPECT_EQ(samplerBlock->Used(), uint32_t(draw * 2 + 2));
            EXPECT_FALSE(record.dirty);
            // D3D12 requires constant buffer addresses to be multiples of 256.
            EXPECT_EQ(record.gpuAddress % 256, 0u);
        }
        // The constant buffer went up once: it was not dirty the second time.
        ASSERT_EQ(context->UploadPages().size(), 1u);
        // Rounded up to 256 bytes.
        EXPECT_EQ(context->UploadPages()[0]->used, 256u);
        // The list's own states are read before FinishRendering, which submits this context.
        ASSERT_NE(context->ListStates().Find(texture), nullptr);
        EXPECT_EQ(context->ListStates().Find(texture)->last, kD3D12StateShaderResource);
        ASSERT_NE(context->ListStates().Find(buffer), nullptr);
        EXPECT_EQ(context->ListStates().Find(buffer)->last, kD3D12StateGenericRead);
        // Waits for the GPU, so the resources can be released right after it.
        core->FinishRendering();
        for (ID3D12Resource* resource : {texture, buffer})
        {
            // States are tracked by address, and a later resource may be given the same one; the
            // entry has to go with the resource.
            core->ForgetResourceState(resource);
            resource->Release();
        }
        nulls.Free(views);
    }
    core.reset();
}
} // namespace
