/*
 * These tests run compute programs through the Direct3D 11 layer and check the buffers they leave
 * behind, the counters of append views and the log text of refused calls. The fixture makes a
 * device and context for each test, and its helpers assemble programs and create buffers and
 * views. Whatever the helpers create goes into one list, which TearDown releases after the context
 * and before the device. Results reach the CPU through a staging copy that is mapped for reading.
 * A test must therefore leave no reference of its own behind, because TearDown compares the count
 * of live objects with the one taken in SetUp.
 */
#include "Compat/D3D11/D3D11.h"
#include "Tools/DxbcAssembler/DxbcAssembler.h"
#include "Tools/DxbcAssembler/DxbcPrograms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace d3d11_compute_layer_tests
{
// A device of the layer with the Vulkan validation layer on (its messages
// land on the standard output and fail the test); skipped without a Vulkan
// device. Every object made is released before the device, which then must
// be the last reference.
class D3D11LayerComputeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The last argument 0 keeps a value the environment already has. The variable must be set
        // before the device is created, since the Vulkan loader reads it when an instance is made.
        setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 0);
        // Drains the log so that text left by an earlier test cannot reach this test's checks.
        TakeD3D11DebugLogForTests();
        m_LiveBefore = GetLiveD3D11ObjectCountForTests();
        ::testing::internal::CaptureStdout();
        m_Capturing = true;
        // A skipped test still runs TearDown, which is why the pointers start out null and are
        // tested there.
        if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                     &m_Device, nullptr, &m_Context)))
            GTEST_SKIP() << "no Vulkan device";
    }
    void TearDown() override
    {
        if (m_Context != nullptr)
        {
            // The bindings hold references of their own. They are dropped first, so that releasing
            // the kept objects below can really free them and the device's count can reach 0.
            m_Context->ClearState();
            m_Context->Release();
        }
        for (IUnknown* object : m_Objects)
            object->Release();
        if (m_Device != nullptr)
        {
            EXPECT_EQ(m_Device->Release(), 0u);
        }
        // Flushes buffered text into the capture before it is read, so a late validation message
        // is not missed. Validation messages carry identifiers with "VUID", which is what the
        // search looks for.
        std::fflush(stdout);
        const std::string text = m_Capturing ? ::testing::internal::GetCapturedStdout() : "";
        EXPECT_EQ(text.find("VUID"), std::string::npos) << text;
        EXPECT_EQ(GetLiveD3D11ObjectCountForTests(), m_LiveBefore);
        EXPECT_EQ(TakeD3D11DebugLogForTests().find("leak:"), std::string::npos);
    }
    // Takes over the reference the create call returned, so a test must not release the object
    // itself. Null passes through unrecorded, which lets a failed creation reach the caller.
    template <typename T> T* Keep(T* object)
    {
        if (object != nullptr)
            m_Objects.push_back(object);
        return object;
    }
    ID3D11ComputeShader* Program(const char* source)
    {
        std::vector<uint8_t> code;
        std::string error;
        EXPECT_TRUE(AssembleDxbc("test", source, &code, &error)) << error;
        ID3D11ComputeShader* shader = nullptr;
        EXPECT_EQ(m_Device->CreateComputeShader(code.data(), code.size(), nullptr, &shader), S_OK)
            << TakeD3D11DebugLogForTests();
        return Keep(shader);
    }
    // Makes a default-usage buffer, which has no CPU access. With null `data` no initial contents
    // are given, and `stride` matters for structured buffers alone.
    ID3D11Buffer* Buffer(UINT bind, const void* data, UINT size, UINT misc, UINT stride = 0)
    {
        D3D11_BUFFER_DESC desc{size, D3D11_USAGE_DEFAULT, bind, 0, misc, stride};
        D3D11_SUBRESOURCE_DATA init{data, 0, 0};
        ID3D11Buffer* buffer = nullptr;
        EXPECT_EQ(m_Device->CreateBuffer(&desc, data != nullptr ? &init : nullptr, &buffer), S_OK)
            << TakeD3D11DebugLogForTests();
        return Keep(buffer);
    }
    ID3D11UnorderedAccessView* Uav(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT elements, UINT flags)
    {
        // The zeroed description leaves FirstElement at 0, so the view covers the first `elements`
        // elements.
        D3D11_UNORDERED_ACCESS_VIEW_DESC desc{};
        desc.Format = format;
        desc.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
        desc.Buffer.NumElements = elements;
        desc.Buffer.Flags = flags;
        ID3D11UnorderedAccessView* view = nullptr;
        EXPECT_EQ(m_Device->CreateUnorderedAccessView(buffer, &desc, &view), S_OK) << TakeD3D11DebugLogForTests();
        return Keep(view);
    }
    // The buffer's words through a staging copy.
    std::vector<uint32_t> Words(ID3D11Buffer* buffer)
    {
        D3D11_BUFFER_DESC desc;
        buffer->GetDesc(&desc);
        // A default buffer cannot be mapped, so its bytes go through a staging twin of the same
        // size, without bind or misc flags.
        D3D11_BUFFER_DESC staging{desc.ByteWidth, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0};
        ID3D11Buffer* copy = nullptr;
        EXPECT_EQ(m_Device->CreateBuffer(&staging, nullptr, &copy), S_OK);
        std::vector<uint32_t> words(desc.ByteWidth / 4);
        if (copy == nullptr)
            return words;
        m_Context->CopyResource(copy, buffer);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // Map flags of 0 ask it to wait, so the copy recorded just above has finished when the
        // pointer comes back.
        EXPECT_EQ(m_Context->Map(copy, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
        if (mapped.pData != nullptr)
            std::memcpy(words.data(), mapped.pData, desc.ByteWidth);
        m_Context->Unmap(copy, 0);
        copy->Release();
        return words;
    }

    ID3D11Device* m_Device = nullptr;
    ID3D11DeviceContext* m_Context = nullptr;
    std::vector<IUnknown*> m_Objects;
    int m_LiveBefore = 0;
    bool m_Capturing = false;
};

TEST_F(D3D11LayerComputeTest, ReadsAndWritesByteAddressBuffersThroughTypelessRawViews)
{
    ID3D11ComputeShader* program = Program(kDxbcRawTripleComputeProgram);
    const UINT raw = D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS;
    std::vector<uint32_t> inputs(8);
    for (size_t i = 0; i < inputs.size(); ++i)
        inputs[i] = uint32_t(1000 + 37 * i);
    ID3D11Buffer* source = Buffer(D3D11_BIND_SHADER_RESOURCE, inputs.data(), 32, raw);
    ID3D11Buffer* output = Buffer(D3D11_BIND_UNORDERED_ACCESS, nullptr, 32, raw);
    const uint32_t constants[4] = {5, 0, 0, 0};
    ID3D11Buffer* cb = Buffer(D3D11_BIND_CONSTANT_BUFFER, constants, 16, 0);
    D3D11_SHADER_RESOURCE_VIEW_DESC srvDesc{};
    srvDesc.Format = DXGI_FORMAT_R32_TYPELESS;
    // The extended buffer dimension is needed here because the raw flag exists only in the
    // BufferEx part of the description.
    srvDesc.ViewDimension = D3D11_SRV_DIMENSION_BUFFEREX;
    srvDesc.BufferEx.NumElements = 8;
    srvDesc.BufferEx.Flags = D3D11_BUFFEREX_SRV_FLAG_RAW;
    ID3D11ShaderResourceView* srv = nullptr;
    ASSERT_EQ(m_Device->CreateShaderResourceView(source, &srvDesc, &srv), S_OK) << TakeD3D11DebugLogForTests();
    Keep(srv);
    ID3D11UnorderedAccessView* uav = Uav(output, DXGI_FORMAT_R32_TYPELESS, 8, D3D11_BUFFER_UAV_FLAG_RAW);
    ASSERT_NE(uav, nullptr);
    m_Context->CSSetShader(program, nullptr, 0);
    m_Context->CSSetShaderResources(0, 1, &srv);
    m_Context->CSSetUnorderedAccessViews(0, 1, &uav, nullptr);
    m_Context->CSSetConstantBuffers(0, 1, &cb);
    m_Context->Dispatch(2, 1, 1);
    const std::vector<uint32_t> got = Words(output);
    // Each word must be three times the input plus the constant 5: input 2 is 1000 + 37 * 2 = 1074
    // and gives 3227.
    for (size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(got[i], 3 * inputs[i] + 5) << i;
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");

    // Raw views take R32_TYPELESS only, and only of buffers made for them;
    // append and counter views only of structured buffers.
    ID3D11Buffer* plain = Buffer(D3D11_BIND_UNORDERED_ACCESS | D3D11_BIND_SHADER_RESOURCE, nullptr, 32, 0);
    ID3D11Buffer* structured =
        Buffer(D3D11_BIND_UNORDERED_ACCESS, nullptr, 32, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 4);
    // One refused view: the arguments that differ from case to case and a piece of the log text
    // that must explain the refusal.
    struct Refused
    {
        const char* name;
        ID3D11Buffer* buffer;
        DXGI_FORMAT format;
        UINT flags;
        const char* why;
    } refused[] = {
        {"raw as R32_UINT", output, DXGI_FORMAT_R32_UINT, D3D11_BUFFER_UAV_FLAG_RAW, "needs DXGI_FORMAT_R32_TYPELESS"},
        {"raw without the flag", plain, DXGI_FORMAT_R32_TYPELESS, D3D11_BUFFER_UAV_FLAG_RAW,
         "made without D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS"},
        {"typeless, not raw", output, DXGI_FORMAT_R32_TYPELESS, 0, "typeless or unknown view format"},
        {"appending raw", output, DXGI_FORMAT_R32_TYPELESS, D3D11_BUFFER_UAV_FLAG_RAW | D3D11_BUFFER_UAV_FLAG_APPEND,
         "not structured"},
        {"counting a plain buffer", plain, DXGI_FORMAT_R32_UINT, D3D11_BUFFER_UAV_FLAG_COUNTER, "not structured"},
        {"appending and counting", structured, DXGI_FORMAT_UNKNOWN,
         D3D11_BUFFER_UAV_FLAG_APPEND | D3D11_BUFFER_UAV_FLAG_COUNTER, "both appending and counting"},
    };
    for (const Refused& r : refused)
    {
        D3D11_UNORDERED_ACCESS_VIEW_DESC desc{};
        desc.Format = r.format;
        desc.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
        desc.Buffer.NumElements = 8;
        desc.Buffer.Flags = r.flags;
        // Starts as a non-null pointer, so the check for null below proves that the failed call
        // cleared it.
        ID3D11UnorderedAccessView* view = reinterpret_cast<ID3D11UnorderedAccessView*>(&desc);
        EXPECT_EQ(m_Device->CreateUnorderedAccessView(r.buffer, &desc, &view), E_INVALIDARG) << r.name;
        EXPECT_EQ(view, nullptr) << r.name;
        EXPECT_NE(TakeD3D11DebugLogForTests().find(r.why), std::string::npos) << r.name;
    }
    // The raw flag is still set in the description, so a float format now contradicts it.
    srvDesc.Format = DXGI_FORMAT_R32_FLOAT;
    ID3D11ShaderResourceView* typed = nullptr;
    EXPECT_EQ(m_Device->CreateShaderResourceView(source, &srvDesc, &typed), E_INVALIDARG);
    EXPECT_NE(TakeD3D11DebugLogForTests().find("needs DXGI_FORMAT_R32_TYPELESS"), std::string::npos);
}

TEST_F(D3D11LayerComputeTest, AppendViewsCountFromTheirInitialCountAndCopyTheCount)
{
    ID3D11ComputeShader* program = Program(kDxbcAppendThreadIdComputeProgram);
    const UINT structured = D3D11_RESOURCE_MISC_BUFFER_STRUCTURED;
    // The fill pattern tells elements the program never wrote from those it did, on both sides of
    // the appended range.
    std::vector<uint32_t> initial(32, 0xEEEEEEEEu);
    ID3D11Buffer* output = Buffer(D3D11_BIND_UNORDERED_ACCESS, initial.data(), 128, structured, 4);
    ID3D11UnorderedAccessView* append = Uav(output, DXGI_FORMAT_UNKNOWN, 32, D3D11_BUFFER_UAV_FLAG_APPEND);
    ASSERT_NE(append, nullptr);
    const uint32_t zeros[4] = {0, 0, 0, 0};
    ID3D11Buffer* counts = Buffer(D3D11_BIND_SHADER_RESOURCE, zeros, 16, 0);
    m_Context->CSSetShader(program, nullptr, 0);

    // Start at 3: eight threads fill elements 3 to 10 with their ids in any
    // order; a second dispatch with the count kept (-1) goes on at 11.
    const UINT three = 3, keep = UINT(-1);
    m_Context->CSSetUnorderedAccessViews(0, 1, &append, &three);
    m_Context->Dispatch(2, 1, 1);
    m_Context->CopyStructureCount(counts, 4, append);
    m_Context->CSSetUnorderedAccessViews(0, 1, &append, &keep);
    m_Context->Dispatch(1, 1, 1);
    m_Context->CopyStructureCount(counts, 8, append);
    // Set back to 0 without a dispatch: the copy sees the new count.
    const UINT zero = 0;
    m_Context->CSSetUnorderedAccessViews(0, 1, &append, &zero);
    m_Context->CopyStructureCount(counts, 12, append);

    const std::vector<uint32_t> got = Words(output);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(got[i], 0xEEEEEEEEu) << i;
    std::vector<uint32_t> first(got.begin() + 3, got.begin() + 11);
    // Threads append in no fixed order, so the ids are sorted before they are compared.
    std::sort(first.begin(), first.end());
    std::vector<uint32_t> second(got.begin() + 11, got.begin() + 15);
    std::sort(second.begin(), second.end());
    EXPECT_EQ(first, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(second, (std::vector<uint32_t>{0, 1, 2, 3}));
    for (size_t i = 15; i < got.size(); ++i)
        EXPECT_EQ(got[i], 0xEEEEEEEEu) << i;
    // Word 0 was not copied to. Word 1 is 3 + 8 = 11, word 2 is 11 + 4 = 15, and word 3 is the
    // counter after it was set to 0.
    EXPECT_EQ(Words(counts), (std::vector<uint32_t>{0, 11, 15, 0}));
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");
    // The pixel stage's random-write views take their initial counts too.
    ID3D11UnorderedAccessView* none = nullptr;
    // Takes the view off the compute stage before the pixel stage binds it for writing.
    m_Context->CSSetUnorderedAccessViews(0, 1, &none, nullptr);
    const UINT five = 5;
    m_Context->OMSetRenderTargetsAndUnorderedAccessViews(0, nullptr, nullptr, 1, 1, &append, &five);
    m_Context->CopyStructureCount(counts, 0, append);
    EXPECT_EQ(Words(counts), (std::vector<uint32_t>{5, 11, 15, 0}));
    // Binding with -1 must leave the counter at 5, which the copy to word 3 shows.
    m_Context->OMSetRenderTargetsAndUnorderedAccessViews(0, nullptr, nullptr, 1, 1, &append, &keep);
    m_Context->CopyStructureCount(counts, 12, append);
    EXPECT_EQ(Words(counts), (std::vector<uint32_t>{5, 11, 15, 5}));
    m_Context->OMSetRenderTargetsAndUnorderedAccessViews(0, nullptr, nullptr, 0, 0, nullptr, nullptr);
    EXPECT_EQ(TakeD3D11DebugLogForTests(), "");

    // Copies that cannot be made are logged and leave the buffer alone: an
    // offset off 4 bytes or past the end, a view without a counter.
    ID3D11UnorderedAccessView* plain = Uav(output, DXGI_FORMAT_UNKNOWN, 32, 0);
    // The counter becomes 3, a value found nowhere in `counts`, so a copy that went through in
    // spite of its refusal would show in the last comparison.
    m_Context->CSSetUnorderedAccessViews(0, 1, &append, &three);
    m_Context->CopyStructureCount(counts, 2, append);
    EXPECT_NE(TakeD3D11DebugLogForTests().find("offset not of 4 bytes"), std::string::npos);
    // The buffer is 16 bytes long, so offset 12 is the last that leaves room for a 4-byte count.
    m_Context->CopyStructureCount(counts, 16, append);
    EXPECT_NE(TakeD3D11DebugLogForTests().find("past the buffer's end"), std::string::npos);
    m_Context->CopyStructureCount(counts, 0, plain);
    EXPECT_NE(TakeD3D11DebugLogForTests().find("without an append or counter flag"), std::string::npos);
    EXPECT_EQ(Words(counts), (std::vector<uint32_t>{5, 11, 15, 5}));
}
} // namespace d3d11_compute_layer_tests
