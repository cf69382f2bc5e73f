// 10,000 draws, each with changed state (the raster state and the viewport
// alternate), through the device's DrawBuffers against the same commands
// recorded directly on a vkd3d command list with the two pipeline states
// made beforehand; both lists are then executed and waited for. The
// triangles have no area, so the GPU's part is small. Aim: 1.5x.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/D3D12/D3D12Buffer.h"
#include "Runtime/GfxDevice/D3D12/D3D12DescriptorHeapBlock.h"
#include "Runtime/GfxDevice/D3D12/D3D12GfxDevice.h"
#include "Runtime/GfxDevice/D3D12/D3D12Runtime.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Tests/Benchmark/BenchmarkPeer.h"
#include "Tools/DxbcAssembler/DxbcAssembler.h"
#include "Tools/DxbcAssembler/DxbcPrograms.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// An even count, so each of the two states gets 5,000 draws and a run ends on the second one.
constexpr int kDraws = 10000;
constexpr uint32_t kSide = 64;

// Assembles the source and puts five header bytes before the container, the form in which the
// device takes a program. Returns null when the source does not assemble. The length travels in
// the output structure because the blob is binary and contains zero bytes, so it could not be
// measured as a string.
GpuProgram* MakeBenchProgram(GfxDeviceD3D12& device, int type, const char* source)
{
    std::vector<uint8_t> container;
    std::string error;
    if (!AssembleDxbc("bench", source, &container, &error))
        return nullptr;
    std::vector<uint8_t> blob = {1, 0, 0, 0, 0};
    blob.insert(blob.end(), container.begin(), container.end());
    CreateGpuProgramOutput output;
    output.sourceLength = blob.size();
    return device.CreateGpuProgram(type, reinterpret_cast<const char*>(blob.data()), output);
}

// Sets up one target, one buffer and two raster states, runs the device's path once to fill the
// pipeline cache, then times it beside the direct recording. The two early exits undo only what
// exists by then; later failures skip the timing but still pass through the common cleanup at the
// end.
void BM_D3D12DrawsWithChangedState(benchmark::State& state)
{
    if (!LoadD3D12Runtime())
    {
        state.SkipWithError("no Direct3D 12 runtime");
        return;
    }
    GfxDeviceD3D12* device = GfxDeviceD3D12::Create(GetD3D12Device(), GetD3D12CommandQueue(), 3, false);
    if (device == nullptr)
    {
        state.SkipWithError("no device");
        UnloadD3D12Runtime();
        return;
    }
    ID3D12Device* d3d = GetD3D12Device();
    D3D12DeviceCore& core = device->Core();
    GpuProgram* vertex = MakeBenchProgram(*device, 16, kDxbcVertexColorVertexProgram);
    GpuProgram* pixel = MakeBenchProgram(*device, 18, kDxbcVertexColorPixelProgram);

    D3D12_HEAP_PROPERTIES heap;
    std::memset(&heap, 0, sizeof(heap));
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    D3D12_RESOURCE_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = desc.Height = kSide;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    // Typeless, so that the same texture can be viewed both as linear and as sRGB, the two formats
    // given to the surface below.
    desc.Format = DXGI_FORMAT_R8G8B8A8_TYPELESS;
    desc.SampleDesc.Count = 1;
    desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    ID3D12Resource* target = nullptr;
    d3d->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COMMON, nullptr,
                                 IidOf<ID3D12Resource>(), reinterpret_cast<void**>(&target));
    if (vertex == nullptr || pixel == nullptr || target == nullptr)
    {
        state.SkipWithError("no programs or target");
    }
    else
    {
        // The core's map has to agree with the state the texture was created in, since later
        // transitions start from the recorded one.
        core.SetResourceState(target, kD3D12StateCommon);
        D3D12RenderSurface* surface = static_cast<D3D12RenderSurface*>(device->AllocRenderSurface(true).object);
        surface->width = surface->height = kSide;
        surface->dim = 2;
        surface->resource = target;
        surface->linearFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
        surface->viewFormat = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
        GfxRenderTargetSetup setup;
        setup.color[0] = RenderSurfaceHandle(surface);
        setup.colorCount = 1;
        device->SetRenderTargets(setup);
        // Indexed by stage: slot 1 takes the vertex program, slot 2 the pixel program, and the
        // others stay empty.
        GpuProgram* programs[kGfxStageCount] = {nullptr, vertex, pixel, nullptr, nullptr, nullptr};
        device->SetShadersThreadable(programs, nullptr, nullptr);
        GfxRasterState culled, unculled;
        // Differs from the default state, so the two raster states need two pipeline states and
        // every draw has to switch between them.
        unculled.cullMode = 0;
        DeviceRasterState* raster[2] = {device->CreateRasterState(culled), device->CreateRasterState(unculled)};
        ChannelLayout layout;
        std::memset(&layout, 0, sizeof(layout));
        // Two channels of four floats in one stream: the first at byte 0, the second at byte 16.
        // That makes 32 bytes a vertex, which the stride and the eight floats per vertex below
        // must match.
        layout.channels[0] = {0, 0, 0, 4};
        layout.channels[2] = {0, 16, 0, 4};
        VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
        // Three vertices at one point: nothing to rasterise.
        std::vector<float> vertices(3 * 8, 0.0f);
        GfxBuffer* buffer = device->CreateVertexBuffer();
        device->UpdateBuffer(buffer, kGfxBufferUsageStatic, 0, vertices.size() * 4, vertices.data(), 0);
        VertexStreamSource stream;
        stream.buffer = buffer;
        stream.stride = 32;
        DrawBuffersRange range;
        range.vertexCount = 3;
        // The full 64 x 64 target and its 32 x 32 quarter, so the viewport also changes with every
        // draw.
        const RectT<int> viewports[2] = {RectT<int>(0, 0, kSide, kSide), RectT<int>(0, 0, kSide / 2, kSide / 2)};

        auto runEngine = [&]
        {
            for (int i = 0; i < kDraws; ++i)
            {
                device->SetRasterState(raster[i & 1]);
                device->SetViewport(viewports[i & 1]);
                device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, ChannelAssigns());
            }
            // Submits and waits inside the timed function, so a run covers recording, submission
            // and the GPU's work, and the next run starts with an idle GPU.
            device->FinishRendering();
        };
        // The engine's first draws made both pipeline states: the peer
        // records the same state changes and draws with them.
        runEngine();
        // A copy of the key left by the last draw. Only the raster state differs between the two
        // pipelines, so replacing that field gives both keys and leaves the device's own state
        // alone.
        D3D12GraphicsPipelineKey key = device->DrawState().pending.key;
        ID3D12PipelineState* pipelines[2];
        for (int i = 0; i < 2; ++i)
        {
            // The key refers to the raster state by pointer, so it needs the very pointers the
            // draws used in order to find the pipelines they made.
            key.raster = reinterpret_cast<const GfxRasterState*>(raster[i]);
            pipelines[i] = core.Pipelines().GetGraphicsPipelineState(key);
        }
        // All counts zero: a signature without bindings. Direct3D 12 wants the signature set on
        // the list to match the one the pipeline was made with, so this relies on the two programs
        // declaring no resources.
        D3D12RootSignatureKey empty;
        std::memset(&empty, 0, sizeof(empty));
        D3D12RootSignature* signature = core.Pipelines().GetRootSignature(empty);
        std::unique_ptr<D3D12DescriptorHeapBlock> rtvs(
            D3D12DescriptorHeapBlock::Create(d3d, 1, D3D12_DESCRIPTOR_HEAP_TYPE_RTV, false));
        D3D12_RENDER_TARGET_VIEW_DESC view;
        std::memset(&view, 0, sizeof(view));
        // A view of a typeless texture must name a full format.
        view.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        view.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2D;
        d3d->CreateRenderTargetView(target, &view, rtvs->Cpu(0));
        D3D12Buffer* d3dBuffer = static_cast<D3D12Buffer*>(buffer);
        // The address is read once, so the buffer must keep its resource until the last timed run.
        // The view covers 96 bytes, three vertices of 32.
        const D3D12_VERTEX_BUFFER_VIEW vertexView = {d3dBuffer->Resource()->GetGPUVirtualAddress(),
                                                     UINT(d3dBuffer->Size()), 32};
        auto runPeer = [&]
        {
            // Fetched again on each run, because finishing may leave a different context or a
            // reset list. For the same reason the target, signature, buffer and topology are all
            // set anew.
            D3D12CommandListContext* context = core.CurrentContext();
            ID3D12GraphicsCommandList* list = context->GetCommandList();
            const D3D12_CPU_DESCRIPTOR_HANDLE rtv = rtvs->Cpu(0);
            // Has to come before the draws, which write to the target.
            context->RequireResourceState(target, kD3D12StateRenderTarget);
            list->OMSetRenderTargets(1, &rtv, TRUE, nullptr);
            list->SetGraphicsRootSignature(signature->signature);
            list->IASetVertexBuffers(0, 1, &vertexView);
            list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
            for (int i = 0; i < kDraws; ++i)
            {
                const RectT<int>& r = viewports[i & 1];
                const D3D12_VIEWPORT viewport = {0.0f, 0.0f, float(r.width), float(r.height), 0.0f, 1.0f};
                // The scissor test cannot be turned off in Direct3D 12 and an unset rectangle is
                // empty, so one is set along with each viewport.
                const D3D12_RECT scissor = {0, 0, LONG(r.width), LONG(r.height)};
                list->SetPipelineState(pipelines[i & 1]);
                list->RSSetViewports(1, &viewport);
                list->RSSetScissorRects(1, &scissor);
                list->DrawInstanced(3, 1, 0, 0);
            }
            // Ends the same way as the engine's run, so both sides pay for one submission and one
            // full wait.
            core.FinishRendering();
        };
        const bench::BesideSeconds seconds = bench::TimeBeside(state, runEngine, runPeer);
        bench::ReportRatio(state, seconds, "vkd3d command list", 1.5);
        // Counts draws as items, so the reported rate is in draws per second: 10,000 for each
        // iteration.
        state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
        // Unbinds the surface before it is deallocated, so the device does not keep a target that
        // is gone.
        device->SetRenderTargets(GfxRenderTargetSetup());
        device->DeleteBuffer(buffer);
        device->DeallocRenderSurface(RenderSurfaceHandle(surface));
        // The map is keyed by address; an entry left behind could be taken for the state of a
        // later resource at the same address.
        core.ForgetResourceState(target);
    }
    if (target != nullptr)
        target->Release();
    device->DestroyGpuProgram(vertex);
    device->DestroyGpuProgram(pixel);
    // The programs go before the device that made them, and the device before the runtime whose
    // device and queue it uses.
    QUELT_DELETE(device, kMemGfxDevice);
    UnloadD3D12Runtime();
}
BENCHMARK(BM_D3D12DrawsWithChangedState)->Unit(benchmark::kMillisecond);
} // namespace
