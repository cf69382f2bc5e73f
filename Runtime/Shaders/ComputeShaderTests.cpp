/*
 * Runs compute shaders and compute buffers against a device that records calls instead of reaching
 * a GPU. Tests build variants in memory or read them from stored bytes, awaken the shader, set
 * values, textures and buffers by name, and dispatch. They then compare the shader's own tables
 * with what the device was handed. The fixture's device has to be installed before any shader or
 * buffer is made, because awakening and buffer creation call into it. The limits on table sizes,
 * constant data and buffer sizes are tried with input that breaks them, and refused input must not
 * reach the device.
 */
#include "Runtime/Shaders/ComputeShader.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/GfxDeviceForShaderTests.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// Makes a program per kernel, keeps compute buffers in memory and copies
// what each dispatch was given.
class ComputeRecordingDevice : public RecordingGfxDevice
{
public:
    // The lambda turns on the capability that Dispatch looks at. With it off, Dispatch logs that
    // the platform lacks support, which one test below provokes by clearing the flag for a single
    // call.
    explicit ComputeRecordingDevice(GfxDeviceRenderer renderer)
        : RecordingGfxDevice(renderer, [](GraphicsCaps& c) { c.hasComputeShaders = true; })
    {
    }
    // Handles count up from 1, so a created program never has object 0, the value that destruction
    // writes back. The same counter gives the number of programs made.
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t size) override
    {
        RecordingGfxDevice::CreateComputeProgram(code, size);
        ComputeProgramHandle handle;
        handle.object = ++programs;
        return handle;
    }
    void DestroyComputeProgram(ComputeProgramHandle& handle) override
    {
        RecordingGfxDevice::DestroyComputeProgram(handle);
        handle.object = 0;
        ++destroyed;
    }
    // The stored copy is count * stride zero bytes, but only up to 1 MiB. Without that limit the
    // test that makes a 2^31-byte buffer would allocate 2 GB of host memory.
    void CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags) override
    {
        RecordingGfxDevice::CreateComputeBuffer(id, count, stride, flags);
        // Large buffers are only counted.
        if (count * stride <= (1u << 20))
            buffers[id].assign(count * stride, 0);
    }
    // The copy trusts its caller: the buffer must have been created with a stored copy, and size
    // must not pass its end. ComputeBuffer is what clamps sizes before this call, so the tests
    // read the clamped value from moved.
    void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size) override
    {
        RecordingGfxDevice::SetComputeBufferData(id, data, size);
        moved.push_back(size);
        std::memcpy(buffers[id].data(), data, size);
    }
    // Sizes go into the same list as uploads, in call order, so a test that checks uploads alone
    // has to do so before its first read.
    void GetComputeBufferData(ComputeBufferID id, void* data, size_t size) override
    {
        RecordingGfxDevice::GetComputeBufferData(id, data, size);
        moved.push_back(size);
        std::memcpy(data, buffers[id].data(), size);
    }
    // The bind points are copied because the pointer belongs to the caller. There is one entry per
    // constant buffer of the variant, not per buffer the kernel uses, so unbound ones show up as
    // -1.
    void UpdateComputeConstantBuffers(int count, const ComputeConstantBufferID* handles, uint32_t dirtyMask,
                                      size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                      const uint32_t* offsets, const int* bindPoints) override
    {
        RecordingGfxDevice::UpdateComputeConstantBuffers(count, handles, dirtyMask, dataSize, data, sizes, offsets,
                                                         bindPoints);
        lastDirty = dirtyMask;
        lastBindPoints.assign(bindPoints, bindPoints + count);
    }
    // The untyped pointers are read as ComputeBufferResource arrays, so this must match the type
    // Dispatch passes. An output that holds a texture comes through the same array with the
    // texture's ID in id. Textures and samplers go only to the base class.
    void UpdateComputeResources(int textureCount, const void* textures, int samplerCount, const void* samplers,
                                int inputCount, const void* inputs, int outputCount, const void* outputs) override
    {
        RecordingGfxDevice::UpdateComputeResources(textureCount, textures, samplerCount, samplers, inputCount, inputs,
                                                   outputCount, outputs);
        const auto* in = static_cast<const ComputeBufferResource*>(inputs);
        const auto* out = static_cast<const ComputeBufferResource*>(outputs);
        lastInputs.assign(in, in + inputCount);
        lastOutputs.assign(out, out + outputCount);
    }

    uint64_t programs = 0;
    int destroyed = 0;
    std::map<ComputeBufferID, std::vector<uint8_t>> buffers;
    std::vector<size_t> moved;
    uint32_t lastDirty = 0;
    std::vector<int> lastBindPoints;
    std::vector<ComputeBufferResource> lastInputs, lastOutputs;
};

ComputeShaderName Name(const char* text)
{
    ComputeShaderName name;
    name.name.Init(text);
    return name;
}

// The counter keeps its defaults of -1 for both bindpoint and offset, so these resources have no
// counter.
ComputeShaderResource Resource(const char* name, int bindPoint)
{
    ComputeShaderResource r;
    r.name = Name(name);
    r.generatedName = r.name;
    r.bindPoint = bindPoint;
    return r;
}

// Each pair is a value's name and its byte offset within this buffer, not within the shader's
// whole constant block. Type, array size and row and column counts keep their defaults.
ComputeShaderCB Buffer(const char* name, int size, std::vector<std::pair<const char*, int>> params)
{
    ComputeShaderCB cb;
    cb.name = Name(name);
    cb.byteSize = size;
    for (const auto& p : params)
    {
        ComputeShaderParam param;
        param.name = Name(p.first);
        param.offset = p.second;
        cb.params.push_back(param);
    }
    return cb;
}

// Two kernels over three constant buffers: "Main" binds buffers 0 and 2,
// reads "Input" and writes "Output" and "Result"; "Other" binds buffer 1.
ComputeShaderVariant TwoKernelVariant(int renderer, int level = 0)
{
    ComputeShaderVariant v;
    v.targetRenderer = renderer;
    v.targetLevel = level;
    v.resourcesResolved = true;
    // The sizes 16, 8 and 32 put the buffers at 0, 16 and 24 in a 56-byte block. "_Offset"
    // therefore lives at 24 + 16 = 40, and "_Tail" fills the last 4 bytes of CB0. Tests below rely
    // on these numbers.
    v.constantBuffers = {Buffer("CB0", 16, {{"_Scale", 0}, {"_Tail", 12}}), Buffer("CB1", 8, {{"_Other", 0}}),
                         Buffer("CB2", 32, {{"_Offset", 16}})};
    ComputeShaderKernel main;
    main.name = Name("Main");
    // CB2 is listed before CB0 on purpose of order: the binding table is indexed by the variant's
    // buffers and matched by name, giving {3, -1, 5}. Filling it in list order would give 5 first.
    main.cbs = {Resource("CB2", 5), Resource("CB0", 3)};
    main.inBuffers = {Resource("Input", 2)};
    main.outBuffers = {Resource("Output", 0), Resource("Result", 1)};
    main.code = {1, 2, 3};
    ComputeShaderKernel other;
    other.name = Name("Other");
    other.cbs = {Resource("CB1", 0)};
    other.code = {4};
    v.kernels = {main, other};
    return v;
}

class ComputeShaderTest : public ProducedObjectsTestBase
{
protected:
    // Call this first in a test. The scope makes the new device the main one and refers to it, so
    // the device has to exist before the scope does.
    void Use(GfxDeviceRenderer renderer)
    {
        m_Device = std::make_unique<ComputeRecordingDevice>(renderer);
        m_Scope = std::make_unique<ScopedMainGfxDevice>(*m_Device);
    }
    // The base class goes first, while the device is still installed, so that anything it tears
    // down can still call it. The scope goes next because it refers to the device, which is freed
    // last.
    void TearDown() override
    {
        ProducedObjectsTestBase::TearDown();
        m_Scope.reset();
        m_Device.reset();
    }
    // The variants must be in place before awakening, since that is when one is selected and its
    // programs and tables are made.
    ComputeShader* MakeShader(std::vector<ComputeShaderVariant> variants)
    {
        ComputeShader* shader = Make<ComputeShader>();
        shader->GetVariants() = std::move(variants);
        shader->AwakeFromLoad(kAwakeCreatedFromCode);
        return shader;
    }
    static ShaderLang::FastPropertyName N(const char* name) { return ShaderLang::FastPropertyName(name); }

    std::unique_ptr<ComputeRecordingDevice> m_Device;
    std::unique_ptr<ScopedMainGfxDevice> m_Scope;
};

TEST_F(ComputeShaderTest, KernelsAreFoundByNameAndTheirTablesFilledByName)
{
    Use(kGfxRendererD3D11);
    ComputeShader* shader = MakeShader({TwoKernelVariant(kGfxRendererD3D11, 3), TwoKernelVariant(2, 9)});
    // A size of 2 also shows that a variant fitted, as otherwise an empty third one would have
    // been appended.
    EXPECT_EQ(shader->GetVariants().size(), 2u) << "the first Direct3D 11 variant, whatever its level";
    EXPECT_EQ(shader->FindKernel(N("Main")), 0);
    EXPECT_EQ(shader->FindKernel(N("Other")), 1);
    EXPECT_EQ(shader->FindKernel(N("Missing")), -1);
    ASSERT_EQ(shader->GetKernelCount(), 2);
    // This is a reference into the shader's live table, so the checks after the Set calls below
    // see their effect without fetching it again.
    const ComputeKernelBindings& main = shader->GetKernelBindings(0);
    EXPECT_EQ(main.cbBindPoints[0], 3);
    EXPECT_EQ(main.cbBindPoints[1], -1);
    EXPECT_EQ(main.cbBindPoints[2], 5);
    EXPECT_EQ(main.inBindPoints[0], 2);
    EXPECT_EQ(main.outBindPoints[1], 1u);
    EXPECT_EQ(shader->GetConstantData().size(), 56u);
    EXPECT_EQ(m_Device->programs, 2u);

    // A texture then a buffer under one random-write name ends in buffer
    // mode; the other way round in texture mode.
    shader->SetTextureParam(0, N("Output"), 7, 2);
    shader->SetBufferParam(0, N("Output"), 9);
    shader->SetBufferParam(0, N("Result"), 10);
    shader->SetTextureParam(0, N("Result"), 11, 3);
    shader->SetBufferParam(0, N("Input"), 12);
    // There is no kernel 5, so the call must change nothing. The input of kernel 0 is still 12 at
    // the dispatch.
    shader->SetBufferParam(5, N("Input"), 13);
    // Only the mode bit changes and the bind point beneath it stays: slot 0 goes back to plain 0,
    // while slot 1 becomes 1 with the image bit set.
    EXPECT_EQ(main.outBindPoints[0], 0u);
    EXPECT_EQ(main.outBindPoints[1], 1u | kComputeResourceImageBit);
    shader->Dispatch(0, 4, 2, 1);
    ASSERT_EQ(m_Device->lastOutputs.size(), 2u);
    EXPECT_EQ(m_Device->lastOutputs[0].id, 9u);
    EXPECT_EQ(m_Device->lastOutputs[1].id, 11u);
    ASSERT_EQ(m_Device->lastInputs.size(), 1u);
    EXPECT_EQ(m_Device->lastInputs[0].id, 12u);
    EXPECT_EQ(m_Device->CallTexts("DispatchComputeProgram").back(), "DispatchComputeProgram(program, 4, 2, 1)");
}

TEST_F(ComputeShaderTest, ValuesLandInsideTheirBufferAndADispatchCleansOnlyWhatItBinds)
{
    Use(kGfxRendererD3D11);
    ComputeShader* shader = MakeShader({TwoKernelVariant(kGfxRendererD3D11)});
    const float value[4] = {1, 2, 3, 4};
    // "_Tail" starts at 12, so 4 bytes end exactly at CB0's size of 16 and are accepted. The 8
    // bytes tried next would end at 20, inside the 56-byte block but over the start of CB1, which
    // is why the limit is the buffer's own size.
    shader->SetValueParam(N("_Tail"), 4, value);
    EXPECT_EQ(shader->GetDirtyMask(), 1u);
    std::vector<uint8_t> before = shader->GetConstantData();
    shader->SetValueParam(N("_Tail"), 8, value);
    EXPECT_EQ(shader->GetConstantData(), before) << "its end passes the buffer's size";
    shader->SetValueParam(N("_Offset"), 16, value);
    shader->SetValueParam(N("_Other"), 4, value);
    // One bit per constant buffer: 1 for CB0, 2 for CB1 and 4 for CB2.
    EXPECT_EQ(shader->GetDirtyMask(), 7u);
    float stored[4];
    std::memcpy(stored, shader->GetConstantData().data() + 24 + 16, 16);
    EXPECT_EQ(stored[3], 4.0f) << "at the buffer's offset in the block plus the value's";

    shader->Dispatch(0, 1, 1, 1);
    // The device gets the whole mask, including buffer 1, whose bind point is -1. Afterwards only
    // the bits of bound buffers are cleared: 7 without 1 and 4 leaves 2.
    EXPECT_EQ(m_Device->lastDirty, 7u);
    EXPECT_EQ(m_Device->lastBindPoints, (std::vector<int>{3, -1, 5}));
    EXPECT_EQ(shader->GetDirtyMask(), 2u) << "buffer 1 waits for a kernel that binds it";
    // Both indices lie just outside the valid range 0 to 1, so the count stays at the one earlier
    // dispatch.
    shader->Dispatch(-1, 1, 1, 1);
    shader->Dispatch(2, 1, 1, 1);
    EXPECT_EQ(m_Device->CountCalls("DispatchComputeProgram"), 1);

    // The capabilities outlive this call, so the flag is put back straight after the dispatch and
    // before the result is checked.
    GetGraphicsCaps().hasComputeShaders = false;
    LogCapture log;
    shader->Dispatch(0, 1, 1, 1);
    GetGraphicsCaps().hasComputeShaders = true;
    EXPECT_TRUE(log.Contains("Platform does not support compute shaders"));
}

TEST_F(ComputeShaderTest, TheOpenGLLevelPicksTheHighestFittingVariant)
{
    Use(kGfxRendererOpenGLCore);
    const GfxDeviceLevelGL saved = GetGraphicsCaps().glLevel;
    GetGraphicsCaps().glLevel = GfxDeviceLevelGL(11);
    ComputeShader* shader = MakeShader({TwoKernelVariant(17, 6), TwoKernelVariant(17, 8), TwoKernelVariant(17, 13)});
    // With the device at level 11, 13 is too high, and 8 wins over 6 although it is neither first
    // nor last in the list.
    EXPECT_EQ(&shader->SelectVariant(), &shader->GetVariants()[1]);
    // Level 2 is below the device's 11 and still does not fit, so being no higher than the device
    // is not enough for a variant to be chosen.
    ComputeShader* es = MakeShader({TwoKernelVariant(17, 2)});
    EXPECT_EQ(es->GetVariants().size(), 2u) << "an empty variant was appended";
    EXPECT_EQ(es->FindKernel(N("Main")), -1);
    GetGraphicsCaps().glLevel = saved;
}

TEST_F(ComputeShaderTest, TablesPastTheFixedSizesOrWithNegativeSizesLeaveNoKernels)
{
    Use(kGfxRendererD3D11);
    // Each entry breaks one rule in an otherwise valid variant, so a refusal can only come from
    // that rule. 17 is one more than the fixed tables hold.
    struct Case
    {
        const char* what;
        void (*spoil)(ComputeShaderVariant&);
    } cases[] = {
        {"17 constant buffers", [](ComputeShaderVariant& v) { v.constantBuffers.resize(17, v.constantBuffers[0]); }},
        {"17 textures", [](ComputeShaderVariant& v) { v.kernels[0].textures.resize(17, Resource("T", 0)); }},
        {"17 input buffers", [](ComputeShaderVariant& v) { v.kernels[1].inBuffers.resize(17, Resource("B", 0)); }},
        {"17 samplers", [](ComputeShaderVariant& v) { v.kernels[0].builtinSamplers.resize(17); }},
        {"a negative offset", [](ComputeShaderVariant& v) { v.constantBuffers[0].params[0].offset = -4; }},
        {"a negative size", [](ComputeShaderVariant& v) { v.constantBuffers[1].byteSize = -8; }},
        {"a size past 16 MB", [](ComputeShaderVariant& v) { v.constantBuffers[1].byteSize = 0x7FFFFFF0; }},
    };
    // The oversized case is positive, so a sign check alone lets it through. Added to CB0's 16
    // bytes, 0x7FFFFFF0 gives 2^31, which no longer fits a signed 32-bit sum, so the total has to
    // be kept in a wider type.
    for (const Case& c : cases)
    {
        ComputeShaderVariant variant = TwoKernelVariant(kGfxRendererD3D11);
        c.spoil(variant);
        LogCapture log;
        ComputeShader* shader = MakeShader({variant});
        EXPECT_EQ(log.Count(), 1u) << c.what;
        EXPECT_EQ(shader->GetKernelCount(), 0) << c.what;
        EXPECT_EQ(shader->FindKernel(N("Main")), -1) << c.what;
        // Scripts can go on using a refused shader, so setting a value and dispatching must be
        // harmless with no kernels and no constant data.
        const float value = 1;
        shader->SetValueParam(N("_Scale"), 4, &value);
        shader->Dispatch(0, 1, 1, 1);
        EXPECT_EQ(m_Device->CountCalls("DispatchComputeProgram"), 0) << c.what;
    }
}

TEST_F(ComputeShaderTest, TheStoredFormRoundTrips)
{
    Use(kGfxRendererD3D11);
    ComputeShader* shader = MakeShader({TwoKernelVariant(kGfxRendererD3D11)});
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBuffer(*shader, bytes, 0);
    ComputeShader* again = Make<ComputeShader>();
    ReadObjectFromBuffer(*again, bytes, 0);
    // Kernel tables are not part of the stored form. Without awakening the copy, the FindKernel
    // check at the end would have no kernels to search.
    again->AwakeFromLoad(kAwakeCreatedFromCode);
    ASSERT_EQ(again->GetVariants().size(), 1u);
    const ComputeShaderKernel& kernel = again->GetVariants()[0].kernels[0];
    EXPECT_STREQ(kernel.name.name.GetName(), "Main");
    EXPECT_STREQ(kernel.outBuffers[1].name.name.GetName(), "Result");
    EXPECT_EQ(kernel.code, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(again->GetVariants()[0].constantBuffers[2].params[0].offset, 16);
    EXPECT_EQ(again->FindKernel(N("Other")), 1);
}

TEST_F(ComputeShaderTest, BuffersMoveWholeElementsWithinTheirSize)
{
    Use(kGfxRendererD3D11);
    // Ten elements of 16 bytes make 160 bytes. An upload of 100 bytes is cut to six whole
    // elements, 96 bytes, and one of 1000 is cut to the buffer's 160. The null and empty uploads
    // never reach the device, so only two sizes are recorded.
    ComputeBuffer buffer(10, 16, 0);
    ASSERT_NE(buffer.GetBufferID(), 0u);
    std::vector<uint8_t> data(1000, 7);
    buffer.SetData(data.data(), 100);
    buffer.SetData(data.data(), 1000);
    buffer.SetData(nullptr, 100);
    buffer.SetData(data.data(), 0);
    EXPECT_EQ(m_Device->moved, (std::vector<size_t>{96, 160}));
    std::vector<uint8_t> back(160, 0);
    buffer.GetData(back.data(), back.size());
    EXPECT_EQ(back, std::vector<uint8_t>(160, 7));

    // Only a buffer with a hidden counter gives its count.
    ComputeBuffer plain(4, 4, 0), append(4, 4, kComputeBufferAppend);
    ComputeBuffer::CopyCount(&plain, &buffer, 0);
    ComputeBuffer::CopyCount(nullptr, &buffer, 0);
    EXPECT_EQ(m_Device->CountCalls("CopyComputeBufferCount"), 0);
    ComputeBuffer::CopyCount(&append, &buffer, 8);
    EXPECT_EQ(m_Device->CountCalls("CopyComputeBufferCount"), 1);

    // Release clears the ID, and a later read must leave the caller's memory as it was. One
    // destroy call is expected here because the other two buffers live until the end of the test.
    buffer.Release();
    EXPECT_EQ(buffer.GetBufferID(), 0u);
    std::vector<uint8_t> untouched(16, 3);
    buffer.GetData(untouched.data(), untouched.size());
    EXPECT_EQ(untouched, std::vector<uint8_t>(16, 3));
    EXPECT_EQ(m_Device->CountCalls("DestroyComputeBuffer"), 1);
}

TEST_F(ComputeShaderTest, AbsentOrOverflowingSizesMakeNoDeviceBuffer)
{
    Use(kGfxRendererD3D11);
    struct Case
    {
        // The last two cases overflow 32 bits: 65536 * 65537 is 2^32 + 65536 and would wrap to a
        // plausible 65536, while 0x40000000 * 4 is 2^32 and would wrap to 0. The product must be
        // checked at full width.
        int count, stride;
    } cases[] = {{0, 4}, {4, 0}, {-1, 4}, {4, -16}, {65536, 65537}, {0x40000000, 4}};
    for (const Case& c : cases)
    {
        LogCapture log;
        ComputeBuffer buffer(c.count, c.stride, 0);
        EXPECT_EQ(buffer.GetBufferID(), 0u) << c.count << " x " << c.stride;
        EXPECT_EQ(log.Count(), 1u) << c.count << " x " << c.stride;
        const uint8_t data[16] = {};
        // Uploading to a buffer that was never made must be dropped, which the zero count after
        // the loop confirms.
        buffer.SetData(data, sizeof(data));
    }
    EXPECT_EQ(m_Device->CountCalls("CreateComputeBuffer") + m_Device->CountCalls("SetComputeBufferData"), 0);
    ComputeBuffer largest(0x20000000, 4, 0);
    EXPECT_NE(largest.GetBufferID(), 0u) << "2^31 bytes exactly is allowed";
}
} // namespace

namespace
{
// Returns an empty array if the file cannot be opened, so callers can tell a missing seed from a
// read one. The first byte is dropped because it picks the fuzz target's reader and is not part of
// the object.
dynamic_array<uint8_t> SeedBytes(const char* name)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    const std::string path = std::string(QUELT_SOURCE_DIR) + "/Tests/Corpus/ComputeShaderFuzz/" + name;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return bytes;
    int c = std::fgetc(file); // the fuzz target's reader byte
    // The character is held in an int so that a stored 0xFF byte is not mistaken for EOF.
    while ((c = std::fgetc(file)) != EOF)
        bytes.push_back(uint8_t(c));
    std::fclose(file);
    return bytes;
}

// Bytes assembled by hand from the stored layout, so that the reader and the
// writer cannot agree on a mistake.
TEST_F(ComputeShaderTest, HandAssembledBytesReadAsTheLayoutSays)
{
    Use(kGfxRendererD3D11);
    dynamic_array<uint8_t> bytes = SeedBytes("compute-two-variants-native");
    ASSERT_FALSE(bytes.empty());
    ComputeShader* shader = Make<ComputeShader>();
    ReadObjectFromBuffer(*shader, bytes, 0);
    shader->AwakeFromLoad(kAwakeCreatedFromCode);
    EXPECT_STREQ(shader->GetName(), "Doubler");
    ASSERT_EQ(shader->GetVariants().size(), 2u);
    const ComputeShaderVariant& d3d = shader->GetVariants()[0];
    EXPECT_EQ(d3d.targetRenderer, 2);
    EXPECT_TRUE(d3d.resourcesResolved);
    EXPECT_EQ(shader->GetVariants()[1].targetLevel, 11);
    ASSERT_EQ(d3d.kernels.size(), 1u);
    EXPECT_EQ(shader->FindKernel(N("CSMain")), 0);
    const ComputeKernelBindings& k = shader->GetKernelBindings(0);
    EXPECT_EQ(k.cbBindPoints[0], 0);
    // A built-in sampler's two stored numbers are packed into one table entry, one in each 16-bit
    // half: (1 << 16) | 2 is 65538.
    EXPECT_EQ(k.samplers[0], (1 << 16) | 2);
    EXPECT_EQ(k.inBindPoints[0], 1);
    EXPECT_EQ(k.outBindPoints[0], 2u);
    EXPECT_EQ(k.outCounters[0].bindpoint, 0);
    EXPECT_EQ(k.outCounters[0].offset, 4);
    EXPECT_EQ(d3d.constantBuffers[0].params[1].offset, 4);
    EXPECT_EQ(shader->GetConstantData().size(), 16u);

    // The stored tables past the fixed sizes, and negative sizes, are refused.
    for (const char* bad : {"bad-seventeen-constant-buffers", "bad-negative-sizes"})
    {
        dynamic_array<uint8_t> badBytes = SeedBytes(bad);
        ComputeShader* refused = Make<ComputeShader>();
        ReadObjectFromBuffer(*refused, badBytes, 0);
        // The capture starts after the read, so the single message counted comes from awakening,
        // where the tables are checked.
        LogCapture log;
        refused->AwakeFromLoad(kAwakeCreatedFromCode);
        EXPECT_EQ(refused->GetKernelCount(), 0) << bad;
        EXPECT_EQ(log.Count(), 1u) << bad;
    }
}
} // namespace
