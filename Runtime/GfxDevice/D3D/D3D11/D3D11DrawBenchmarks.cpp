// 10,000 draws, each with a changed world matrix (so a changed
// model-view-projection in the vertex program's constant buffer), through the
// Direct3D 11 device object's DrawBuffers on the layer over vkd3d, against
// the same draws recorded directly on a vkd3d Direct3D 12 command list of a
// device of its own, the matrix given as root constants; both are waited
// for. The quads lie outside the target, so the GPU's part is small.
// Aim: 1.5x; measured 0.95-1.6, mostly 1.0-1.35, on a loaded machine (it
// was 12-18). Where the time goes: the software device runs each side's
// draws at about the same cost (2.2-2.9 us a draw on its own thread);
// recording costs the engine's side 2.5-3.1 us a draw (the device object's
// per-draw work, the layer's draw preparation, vkd3d) against the peer's
// 0.35 us. The layer hands each 1024 draws to the device as it goes, so
// most of the running overlaps the recording; the peer records all first,
// then runs.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Caps.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Initialize.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/GfxDevice/GfxStateDescriptors.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Tests/Benchmark/BenchmarkPeer.h"
#include "Tools/DxbcAssembler/DxbcAssembler.h"
#include "Tools/DxbcAssembler/DxbcPrograms.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// One iteration of each side records this many draws, and the item count at the end multiplies by
// it. Both loops must use the same number for the ratio to compare like with like.
constexpr int kDraws = 10000;
constexpr int kSide = 64;

// Returns the assembled container, or an empty vector when assembly fails; the error text is
// dropped. Emptiness is the only sign of failure, and MakeProgram turns it into a null program.
std::vector<uint8_t> Assemble(const char* source)
{
    std::vector<uint8_t> container;
    std::string error;
    if (!AssembleDxbc("bench", source, &container, &error))
        container.clear();
    return container;
}

// Null for an empty container, so a failed assembly shows up as a missing program and the
// benchmark is skipped instead of handing no bytecode to a device.
GpuProgram* MakeProgram(GfxDeviceD3D11& device, int type, const std::vector<uint8_t>& container)
{
    if (container.empty())
        return nullptr;
    // Five bytes go before the container, and sourceLength counts them too: a container of 400
    // bytes gives a blob of 405.
    std::vector<uint8_t> blob = {1, 0, 0, 0, 0};
    blob.insert(blob.end(), container.begin(), container.end());
    CreateGpuProgramOutput output;
    output.sourceLength = blob.size();
    // The blob is a local, so the pointer passed here is good for the length of this call only.
    return device.CreateGpuProgram(type, reinterpret_cast<const char*>(blob.data()), output);
}

// The world matrix of draw i: a translation that keeps the quad off the
// target (x from 3 on), changing every draw.
Matrix4x4f WorldOf(int i)
{
    Matrix4x4f world = Matrix4x4f::identity;
    // Elements 12 and 13 are the x and y of the translation in this column-major matrix. Draw 13
    // gives x = 3 + 5 = 8 and y = 1 x 0.25. The values repeat every 8 draws, but x differs between
    // any two draws in a row, also at the wrap from 10 back to 3.
    world.m_Data[12] = 3.0f + float(i & 7);
    world.m_Data[13] = float(i & 3) * 0.25f;
    return world;
}

// Waits until the Direct3D 11 context's work so far is done.
void WaitForD3D11()
{
    ID3D11Device* device = GetD3D11Device();
    ID3D11DeviceContext* context = GetD3D11Context();
    D3D11_QUERY_DESC desc = {D3D11_QUERY_EVENT, 0};
    ID3D11Query* query = nullptr;
    // Without a query there is nothing to poll, so the function returns without having waited.
    if (FAILED(device->CreateQuery(&desc, &query)) || query == nullptr)
        return;
    // The event is reached once the commands recorded before it are finished, so End has to come
    // after the last draw.
    context->End(query);
    // Submits the recorded commands together with the query's end, so the device is already
    // working on them when the polling starts.
    context->Flush();
    BOOL done = FALSE;
    // GetData answers S_FALSE while the event is pending, so S_OK is what ends the loop. It spins
    // without sleeping, which keeps a sleep's rounding out of the measured time.
    while (context->GetData(query, &done, sizeof(done), 0) != S_OK)
    {
    }
    query->Release();
}

// The peer: a Direct3D 12 device of vkd3d with one pipeline (the same
// programs; the matrix as 16 root constants at b0), a target, the quad's
// buffers in an upload heap, one command list and a fence.
struct D3D12Peer
{
    // Each pointer starts null and is filled by Make as it goes, so Release can tell what exists
    // after Make has stopped half-way.
    ID3D12Device* device = nullptr;
    ID3D12CommandQueue* queue = nullptr;
    ID3D12CommandAllocator* allocator = nullptr;
    ID3D12GraphicsCommandList* list = nullptr;
    ID3D12RootSignature* signature = nullptr;
    ID3D12PipelineState* pipeline = nullptr;
    ID3D12Resource* target = nullptr;
    ID3D12DescriptorHeap* rtvs = nullptr;
    ID3D12Resource* geometry = nullptr;
    ID3D12Fence* fence = nullptr;
    // The last value signalled. The fence starts at 0 and each Run adds one, so a value is never
    // waited for twice.
    uint64_t fenceValue = 0;

    // Builds the objects in the order they depend on each other and returns false at the first
    // failure. What was made until then stays in the fields, so the caller must call Release
    // whether this succeeds or not.
    bool Make(const std::vector<uint8_t>& vertexProgram, const std::vector<uint8_t>& pixelProgram,
              const std::vector<float>& vertices, const uint16_t* indices, size_t indexBytes)
    {
        if (FAILED(CreateD3D12DeviceVulkan(nullptr, D3D_FEATURE_LEVEL_11_0, IidOf<ID3D12Device>(),
                                           reinterpret_cast<void**>(&device))))
            return false;
        D3D12_COMMAND_QUEUE_DESC queueDesc = {};
        queueDesc.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
        if (FAILED(device->CreateCommandQueue(&queueDesc, IidOf<ID3D12CommandQueue>(),
                                              reinterpret_cast<void**>(&queue))) ||
            FAILED(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IidOf<ID3D12CommandAllocator>(),
                                                  reinterpret_cast<void**>(&allocator))) ||
            FAILED(
                device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IidOf<ID3D12Fence>(), reinterpret_cast<void**>(&fence))))
            return false;

        // One root parameter holds the whole matrix: 16 values of 32 bits are 4 x 4 floats. They
        // travel in the command list itself, so the peer needs no constant buffer and no
        // descriptor for them.
        D3D12_ROOT_PARAMETER constants = {};
        constants.ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
        constants.Constants.ShaderRegister = 0;
        constants.Constants.Num32BitValues = 16;
        constants.ShaderVisibility = D3D12_SHADER_VISIBILITY_VERTEX;
        D3D12_ROOT_SIGNATURE_DESC rootDesc = {};
        rootDesc.NumParameters = 1;
        rootDesc.pParameters = &constants;
        // Needed because the pipeline has an input layout; without this flag the root signature
        // does not allow the input assembler to feed the vertex program.
        rootDesc.Flags = D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
        // The serializer is looked up by name at run time, so the pointer is tested for null
        // before it is called.
        auto serialize =
            reinterpret_cast<PFN_D3D12_SERIALIZE_ROOT_SIGNATURE>(GetD3D12VulkanExport("D3D12SerializeRootSignature"));
        ID3DBlob* blob = nullptr;
        if (serialize == nullptr || FAILED(serialize(&rootDesc, D3D_ROOT_SIGNATURE_VERSION_1_0, &blob, nullptr)))
            return false;
        // The result is kept rather than tested at once, so that the blob is released on the
        // failing path as well.
        const HRESULT made =
            device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                        IidOf<ID3D12RootSignature>(), reinterpret_cast<void**>(&signature));
        blob->Release();
        if (FAILED(made))
            return false;

        // Position takes 12 bytes from 0 and colour 16 bytes from 12, which makes the 28-byte
        // stride of the view in Run. The order must match the seven floats per corner that the
        // benchmark writes.
        const D3D12_INPUT_ELEMENT_DESC elements[2] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
            {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 12, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0}};
        // Zeroing leaves depth test, stencil test and blending off; below, the fields are filled
        // where zero would be not valid or would change the picture.
        D3D12_GRAPHICS_PIPELINE_STATE_DESC pso = {};
        pso.pRootSignature = signature;
        pso.VS = {vertexProgram.data(), vertexProgram.size()};
        pso.PS = {pixelProgram.data(), pixelProgram.size()};
        pso.BlendState.RenderTarget[0].RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
        // Blending stays disabled, but zero is no member of the blend factor or blend operation
        // enums, so the fields get the values that would replace the target.
        pso.BlendState.RenderTarget[0].SrcBlend = pso.BlendState.RenderTarget[0].SrcBlendAlpha = D3D12_BLEND_ONE;
        pso.BlendState.RenderTarget[0].DestBlend = pso.BlendState.RenderTarget[0].DestBlendAlpha = D3D12_BLEND_ZERO;
        pso.BlendState.RenderTarget[0].BlendOp = pso.BlendState.RenderTarget[0].BlendOpAlpha = D3D12_BLEND_OP_ADD;
        // A mask of zero would discard every sample.
        pso.SampleMask = 0xFFFFFFFFu;
        pso.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
        // No culling, as on the engine's side, so the winding of the two triangles does not matter
        // to either.
        pso.RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
        pso.RasterizerState.DepthClipEnable = TRUE;
        pso.InputLayout = {elements, 2};
        pso.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
        pso.NumRenderTargets = 1;
        pso.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
        pso.SampleDesc.Count = 1;
        if (FAILED(device->CreateGraphicsPipelineState(&pso, IidOf<ID3D12PipelineState>(),
                                                       reinterpret_cast<void**>(&pipeline))))
            return false;

        D3D12_HEAP_PROPERTIES heap = {};
        heap.Type = D3D12_HEAP_TYPE_DEFAULT;
        D3D12_RESOURCE_DESC desc = {};
        desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        desc.Width = desc.Height = kSide;
        desc.DepthOrArraySize = 1;
        desc.MipLevels = 1;
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc.Count = 1;
        desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
        // Created directly in the render-target state and never used in another, so Run records no
        // barrier for it.
        if (FAILED(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                                   D3D12_RESOURCE_STATE_RENDER_TARGET, nullptr, IidOf<ID3D12Resource>(),
                                                   reinterpret_cast<void**>(&target))))
            return false;
        D3D12_DESCRIPTOR_HEAP_DESC heapDesc = {};
        heapDesc.Type = D3D12_DESCRIPTOR_HEAP_TYPE_RTV;
        heapDesc.NumDescriptors = 1;
        if (FAILED(device->CreateDescriptorHeap(&heapDesc, IidOf<ID3D12DescriptorHeap>(),
                                                reinterpret_cast<void**>(&rtvs))))
            return false;
        // The heap has a single descriptor, so its start is the target's view; Run takes the same
        // handle again.
        device->CreateRenderTargetView(target, nullptr, rtvs->GetCPUDescriptorHandleForHeapStart());

        // The heap description is used again with only its type changed: the upload heap can be
        // mapped, so the geometry is written by the processor without a copy command.
        heap.Type = D3D12_HEAP_TYPE_UPLOAD;
        // Four bytes a float: 4 corners x 7 floats are 112 bytes. The 12 bytes of indices follow
        // at offset 112, so the buffer is 124 bytes long.
        const size_t vertexBytes = vertices.size() * 4;
        D3D12_RESOURCE_DESC bufferDesc = {};
        bufferDesc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
        bufferDesc.Width = vertexBytes + indexBytes;
        bufferDesc.Height = 1;
        bufferDesc.DepthOrArraySize = 1;
        bufferDesc.MipLevels = 1;
        bufferDesc.SampleDesc.Count = 1;
        bufferDesc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
        // Direct3D 12 requires resources in an upload heap to be created in the generic-read
        // state, which also covers reading them as vertices and indices.
        if (FAILED(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &bufferDesc,
                                                   D3D12_RESOURCE_STATE_GENERIC_READ, nullptr, IidOf<ID3D12Resource>(),
                                                   reinterpret_cast<void**>(&geometry))))
            return false;
        void* mapped = nullptr;
        if (FAILED(geometry->Map(0, nullptr, &mapped)) || mapped == nullptr)
            return false;
        std::memcpy(mapped, vertices.data(), vertexBytes);
        std::memcpy(static_cast<uint8_t*>(mapped) + vertexBytes, indices, indexBytes);
        geometry->Unmap(0, nullptr);
        // Run needs both sizes: the first is also the offset at which the indices begin.
        m_VertexBytes = vertexBytes;
        m_IndexBytes = indexBytes;
        // A new command list is open for recording. It is closed straight away because Run begins
        // with a Reset, which needs a closed list.
        return SUCCEEDED(device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator, nullptr,
                                                   IidOf<ID3D12GraphicsCommandList>(),
                                                   reinterpret_cast<void**>(&list))) &&
               SUCCEEDED(list->Close());
    }

    // Records all draws, submits them as one list and returns when the fence says they are done.
    // Needs a Make that succeeded, as no pointer is checked here.
    void Run()
    {
        // An allocator may be reset only when the device has finished with its commands; the wait
        // at the end of the previous Run guarantees that.
        allocator->Reset();
        // The pipeline is passed as the initial state, so no separate call sets it. A reset list
        // keeps nothing else, which is why all bindings below are repeated on each Run.
        list->Reset(allocator, pipeline);
        const D3D12_CPU_DESCRIPTOR_HANDLE rtv = rtvs->GetCPUDescriptorHandleForHeapStart();
        list->OMSetRenderTargets(1, &rtv, TRUE, nullptr);
        // Has to come before the root constants, which are written to the parameters of the bound
        // signature.
        list->SetGraphicsRootSignature(signature);
        const D3D12_VIEWPORT viewport = {0.0f, 0.0f, float(kSide), float(kSide), 0.0f, 1.0f};
        const D3D12_RECT scissor = {0, 0, kSide, kSide};
        list->RSSetViewports(1, &viewport);
        // The scissor test cannot be switched off in Direct3D 12, so a rectangle covering the
        // whole target is set.
        list->RSSetScissorRects(1, &scissor);
        const D3D12_GPU_VIRTUAL_ADDRESS base = geometry->GetGPUVirtualAddress();
        const D3D12_VERTEX_BUFFER_VIEW vertexView = {base, UINT(m_VertexBytes), 28};
        const D3D12_INDEX_BUFFER_VIEW indexView = {base + m_VertexBytes, UINT(m_IndexBytes), DXGI_FORMAT_R16_UINT};
        list->IASetVertexBuffers(0, 1, &vertexView);
        list->IASetIndexBuffer(&indexView);
        list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        for (int i = 0; i < kDraws; ++i)
        {
            // The model-view-projection's columns, as the engine's set-up
            // writes them (view and projection are the identity).
            const Matrix4x4f world = WorldOf(i);
            // The constants hold for the draws recorded after them, and earlier draws keep their
            // own. So one parameter can be rewritten for each draw without any memory to manage.
            list->SetGraphicsRoot32BitConstants(0, 16, world.m_Data, 0);
            list->DrawIndexedInstanced(6, 1, 0, 0, 0);
        }
        list->Close();
        ID3D12CommandList* lists[1] = {list};
        queue->ExecuteCommandLists(1, lists);
        // The value is raised before it is signalled, so the first Run signals and awaits 1, the
        // second 2. The signal is queued behind the list and is reached after its draws.
        queue->Signal(fence, ++fenceValue);
        // Waited for by polling the fence, as the engine's side polls its
        // event query.
        while (fence->GetCompletedValue() < fenceValue)
        {
        }
    }

    // Drops the one reference held on each object and skips what was never made, so it also serves
    // after a failed Make. The pointers are not cleared: call it once, as the last use of the
    // peer.
    void Release()
    {
        for (IUnknown* object : std::initializer_list<IUnknown*>{list, allocator, pipeline, signature, target, rtvs,
                                                                 geometry, fence, queue, device})
            if (object != nullptr)
                object->Release();
    }

    // Set by Make once the geometry has been written; in bytes, not elements.
    size_t m_VertexBytes = 0;
    size_t m_IndexBytes = 0;
};

// Sets up the same quad, programs and target on both sides, times them beside each other and takes
// everything down in reverse. After the device layer is up, failures do not return early but fall
// through to the shared clean-up at the end.
void BM_D3D11DrawsWithChangedConstants(benchmark::State& state)
{
    if (!InitializeD3D11())
    {
        state.SkipWithError("no Direct3D 11 device");
        return;
    }
    // Remembered so that the map is destroyed at the end only if it was made here; one that
    // existed before belongs to someone else.
    const bool madeMap = GetTextureIdMap() == nullptr;
    if (madeMap)
        CreateTextureIdMap();
    d3d11::FillGraphicsCapsD3D11(GetGraphicsCaps());
    GfxDeviceD3D11* device = GfxDeviceD3D11::Create();
    const std::vector<uint8_t> vertexProgram = Assemble(kDxbcVertexColorMvpVertexProgram);
    const std::vector<uint8_t> pixelProgram = Assemble(kDxbcVertexColorPixelProgram);
    GpuProgram* vertex = device != nullptr ? MakeProgram(*device, 16, vertexProgram) : nullptr;
    GpuProgram* pixel = device != nullptr ? MakeProgram(*device, 18, pixelProgram) : nullptr;
    D3D12Peer peer;
    // The unit square, magenta, as two indexed triangles.
    std::vector<float> vertices;
    // The corners are numbered so that the triangles 0-1-2 and 2-1-3 share the edge from (0,1) to
    // (1,0) and together cover the square.
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (const auto& c : corners)
        vertices.insert(vertices.end(), {c[0], c[1], 0.5f, 1.0f, 0.0f, 1.0f, 1.0f});
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    // The order of the tests matters: a program exists only if its container is not empty, so Make
    // is reached only with bytecode for both stages.
    if (device == nullptr || vertex == nullptr || pixel == nullptr ||
        !peer.Make(vertexProgram, pixelProgram, vertices, indices, sizeof(indices)))
    {
        state.SkipWithError("no device, programs or peer");
    }
    else
    {
        GpuProgramParameters params;
        // Four matrices of 64 bytes at 0, 64, 128 and 192 fill the 256 bytes exactly. The same
        // size is given again when the buffer is registered, and the two must agree.
        const int buffer = params.AddConstantBuffer("PerDrawCB", 256, 0);
        params.AddMatrixParam("glstate_matrix_mvp", 0, kShaderParamFloat, 4, 4, buffer, nullptr);
        params.AddMatrixParam("_Object2World", 64, kShaderParamFloat, 4, 4, buffer, nullptr);
        params.AddMatrixParam("_World2Object", 128, kShaderParamFloat, 4, 4, buffer, nullptr);
        params.AddMatrixParam("glstate_matrix_modelview0", 192, kShaderParamFloat, 4, 4, buffer, nullptr);
        params.MakeReady();
        device->RegisterConstantBuffer(params.GetConstantBuffers()[0].name.index, 256);
        const TextureID targetID = device->CreateTextureID();
        RenderSurfaceHandle target = device->CreateRenderColorSurface(targetID, kSide, kSide, 1, 1, 2, 0, 0);
        GfxRenderTargetSetup setup;
        setup.color[0] = target;
        setup.colorCount = 1;
        device->SetRenderTargets(setup);
        device->SetViewport(RectT<int>(0, 0, kSide, kSide));
        GfxRasterState noCulling;
        noCulling.cullMode = 0;
        device->SetRasterState(device->CreateRasterState(noCulling));
        // The three arrays are indexed by the same stage number: the vertex program is at 1 with
        // its parameters and values at 1, the pixel program at 2 with neither.
        GpuProgram* programs[kGfxStageCount] = {nullptr, vertex, pixel, nullptr, nullptr, nullptr};
        const GpuProgramParameters* stageParams[kGfxStageCount] = {nullptr, &params, nullptr,
                                                                   nullptr, nullptr, nullptr};
        const int32_t values[4] = {-1, -1, 0, -1};
        const uint8_t* streams[kGfxStageCount] = {
            nullptr, reinterpret_cast<const uint8_t*>(values), nullptr, nullptr, nullptr, nullptr};
        device->SetShadersThreadable(programs, stageParams, streams);
        GfxBuffer* vertexBuffer = device->CreateVertexBuffer();
        GfxBuffer* indexBuffer = device->CreateIndexBuffer();
        device->UpdateBuffer(vertexBuffer, kGfxBufferUsageStatic, 0, vertices.size() * 4, vertices.data(), 0);
        device->UpdateBuffer(indexBuffer, kGfxBufferUsageStatic, 0, sizeof(indices), indices, 0);
        ChannelLayout layout;
        std::memset(&layout, 0, sizeof(layout));
        // The same layout as the peer's input elements: 3 components at byte 0 and 4 at byte 12,
        // in a stride of 28.
        layout.channels[0] = {0, 0, 0, 3};
        layout.channels[2] = {0, 12, 0, 4};
        VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
        VertexStreamSource stream;
        stream.buffer = vertexBuffer;
        stream.stride = 28;
        DrawBuffersRange range;
        // Six indices over four vertices, the same amount of geometry as the peer's
        // DrawIndexedInstanced call.
        range.indexCount = 6;
        range.vertexCount = 4;

        // Setting the world matrix before each draw is what makes the constants change. The wait
        // belongs to the timed work, since the peer's Run also ends by waiting.
        auto runEngine = [&]
        {
            for (int i = 0; i < kDraws; ++i)
            {
                device->SetWorldMatrix(WorldOf(i));
                device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, declaration, ChannelAssigns());
            }
            WaitForD3D11();
        };
        auto runPeer = [&] { peer.Run(); };
        const bench::BesideSeconds seconds = bench::TimeBeside(state, runEngine, runPeer);
        bench::ReportRatio(state, seconds, "vkd3d command list", 1.5);
        // Counts one side's draws, so the items per second are draws per second.
        state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
        // The back buffer bound again: no surface goes while bound.
        setup.color[0] = device->GetBackBufferColorSurface();
        setup.depth = device->GetBackBufferDepthSurface();
        device->SetRenderTargets(setup);
        device->DeleteBuffer(vertexBuffer);
        device->DeleteBuffer(indexBuffer);
        device->DestroyRenderSurface(target);
    }
    // Outside the branch on purpose: a Make that failed half-way has left objects behind, and one
    // that never ran leaves only nulls.
    peer.Release();
    if (device != nullptr)
    {
        device->DestroyGpuProgram(vertex);
        device->DestroyGpuProgram(pixel);
        // The programs are destroyed through the device object, so it goes after them, and before
        // the layer beneath it is cleaned up.
        QUELT_DELETE(device, kMemGfxDevice);
    }
    CleanupD3D11();
    if (madeMap)
        DestroyTextureIdMap();
}
BENCHMARK(BM_D3D11DrawsWithChangedConstants)->Unit(benchmark::kMillisecond);
} // namespace
