// A frame on the Direct3D 9 stand-in against the same frame on the
// Direct3D 11 layer it draws through: a 640 x 480 window cleared, 64
// vertex-coloured triangles drawn with the builder's programs and the back
// buffer presented, then a wait until the device is done (so that the
// present's own work on the device is counted). Each side has a window of
// its own on a private X server (skipped without Xvfb or a Vulkan device).
// The Direct3D 9 device's back buffer is B8G8R8A8 and so are the window
// chain's buffers: its present copies the back buffer as the front buffer
// and copies that into the chain's buffer; the peer's chain is R8G8B8A8 and
// it clears and draws into the chain's buffer itself.
//
// Aim 1.2. At first the present read the whole back buffer back to the
// processor, swapped red and blue and uploaded it again every frame (1.12-
// 1.21); then it drew the front buffer's texels into an R8G8B8A8 chain on
// the device (1.19-1.37). Measured on a shared 15-core machine (load
// average 40-75), the texel draw's binary and the plain copy's in turns,
// four runs each of a second: texel draw 1.19-1.25, plain copy 0.72-0.90
// (with two rasteriser threads, three runs: 1.36-1.52 against 0.76-0.83).
// Below 1, most likely because the window's surface on the software Vulkan device is
// B8G8R8A8 too, so DXGI's blit to it is a same-format copy where the
// peer's R8G8B8A8 buffer is converted on the way.
#include "Compat/D3D9/D3D9Caps.h"
#include "Compat/D3D9/D3D9Device.h"
#include "Compat/Win32/Win32Display.h"
#include "Tests/Benchmark/BenchmarkPeer.h"
#include "Tests/Support/XvfbDisplay.h"
#include "Tools/DxbcAssembler/DxbcAssembler.h"
#include "Tools/DxbcAssembler/DxbcPrograms.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace d3d11_frame_peer
{
struct Peer;
Peer* Create(void* display, unsigned long window, uint32_t width, uint32_t height, const uint8_t* vs, size_t vsSize,
             const uint8_t* ps, size_t psSize, const float* vertices, uint32_t vertexCount, std::string* error);
bool Frame(Peer* peer);
void Destroy(Peer* peer);
} // namespace d3d11_frame_peer

namespace
{
constexpr UINT kWidth = 640;
constexpr UINT kHeight = 480;
constexpr UINT kTriangles = 64;

std::vector<uint8_t> Assemble(const char* source)
{
    std::vector<uint8_t> container;
    std::string error;
    if (!AssembleDxbc("frame", source, &container, &error))
        container.clear();
    return container;
}

// 8 floats a vertex: a grid of small triangles over the window, each its
// own colour.
std::vector<float> Triangles()
{
    std::vector<float> v;
    for (UINT i = 0; i < kTriangles; ++i)
    {
        const float x = -1.0f + 2.0f * float(i % 8) / 8.0f, y = -1.0f + 2.0f * float(i / 8) / 8.0f;
        const float corners[3][2] = {{x, y}, {x, y + 0.25f}, {x + 0.25f, y}};
        for (const auto& c : corners)
            v.insert(v.end(), {c[0], c[1], 0.5f, 1.0f, float(i % 4) / 3.0f, float(i % 7) / 6.0f, 0.5f, 1.0f});
    }
    return v;
}

HWND MakeWindow(const char16_t* name)
{
    return CreateWindowExW(0, u"D3D9FrameBenchClass", name, WS_VISIBLE, 0, 0, int(kWidth), int(kHeight), nullptr,
                           nullptr, nullptr, nullptr);
}

void BM_D3D9FrameAgainstD3D11(benchmark::State& state)
{
    XvfbDisplay server(800, 600);
    if (!server.IsRunning())
    {
        state.SkipWithError(("no X server: " + server.GetError()).c_str());
        return;
    }
    if (!OpenWindowDisplay(server.GetName().c_str()))
    {
        state.SkipWithError("the X server did not open");
        return;
    }
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &DefWindowProcW;
    windowClass.lpszClassName = u"D3D9FrameBenchClass";
    RegisterClassW(&windowClass);
    HWND nineWindow = MakeWindow(u"D3D9");
    HWND elevenWindow = MakeWindow(u"D3D11");
    DisplayLayoutForTests layout;
    MonitorForTests monitor;
    monitor.primary = true;
    monitor.modes = {{1024, 768, 32, 60, 1}};
    monitor.current = monitor.modes[0];
    layout.monitors.push_back(monitor);
    SetDisplayLayoutForTests(&layout);

    const std::vector<uint8_t> vs = Assemble(kDxbcVertexColorVertexProgram);
    const std::vector<uint8_t> ps = Assemble(kDxbcVertexColorPixelProgram);
    const std::vector<float> vertices = Triangles();
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = kWidth;
    params.BackBufferHeight = kHeight;
    params.BackBufferFormat = D3DFMT_A8R8G8B8;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = nineWindow;
    params.Windowed = TRUE;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexShader9* nineVs = nullptr;
    IDirect3DPixelShader9* ninePs = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexBuffer9* buffer = nullptr;
    IDirect3DQuery9* done = nullptr;
    std::string error;
    d3d11_frame_peer::Peer* peer = nullptr;
    bool ready = d3d != nullptr && !vs.empty() && !ps.empty() &&
                 d3d->CreateDevice(0, D3DDEVTYPE_HAL, nineWindow, 0, &params, &device) == D3D_OK &&
                 device->CreateVertexShaderOfSize(vs.data(), vs.size(), &nineVs) == D3D_OK &&
                 device->CreatePixelShaderOfSize(ps.data(), ps.size(), &ninePs) == D3D_OK;
    if (ready)
    {
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 16, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
            D3DDECL_END()};
        void* data = nullptr;
        ready = device->CreateVertexDeclaration(elements, &declaration) == D3D_OK &&
                device->CreateVertexBuffer(UINT(vertices.size() * sizeof(float)), D3DUSAGE_WRITEONLY, 0,
                                           D3DPOOL_MANAGED, &buffer, nullptr) == D3D_OK &&
                buffer->Lock(0, 0, &data, 0) == D3D_OK && device->CreateQuery(D3DQUERYTYPE_EVENT, &done) == D3D_OK;
        if (data != nullptr)
        {
            std::memcpy(data, vertices.data(), vertices.size() * sizeof(float));
            buffer->Unlock();
        }
    }
    if (ready)
        peer =
            d3d11_frame_peer::Create(GetWindowDisplay(), GetWindowX11Handle(elevenWindow), kWidth, kHeight, vs.data(),
                                     vs.size(), ps.data(), ps.size(), vertices.data(), kTriangles * 3, &error);
    if (!ready || peer == nullptr)
        state.SkipWithError(("no device for the frame: " + error).c_str());
    else
    {
        device->SetVertexShader(nineVs);
        device->SetPixelShader(ninePs);
        device->SetVertexDeclaration(declaration);
        device->SetStreamSource(0, buffer, 0, 32);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        bool ok = true;
        auto nine = [&]
        {
            ok = ok && device->BeginScene() == D3D_OK &&
                 device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF1A334Du, 1.0f, 0) == D3D_OK &&
                 device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, kTriangles) == D3D_OK && device->EndScene() == D3D_OK &&
                 device->Present(nullptr, nullptr, nullptr, nullptr) == D3D_OK && done->Issue(D3DISSUE_END) == D3D_OK;
            BOOL finished = FALSE;
            while (ok && done->GetData(&finished, sizeof(finished), D3DGETDATA_FLUSH) == S_FALSE)
            {
            }
        };
        auto eleven = [&] { ok = ok && d3d11_frame_peer::Frame(peer); };
        // The first frames make the chains and their programs.
        for (int i = 0; i < 3; ++i)
        {
            nine();
            eleven();
        }
        const bench::BesideSeconds seconds = bench::TimeBeside(state, nine, eleven);
        if (!ok)
            state.SkipWithError("a frame failed");
        else
            bench::ReportRatio(state, seconds, "the same frame on the Direct3D 11 layer", 1.2);
    }
    d3d11_frame_peer::Destroy(peer);
    IUnknown* objects[] = {done, buffer, declaration, ninePs, nineVs};
    if (device != nullptr)
    {
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        device->SetVertexDeclaration(nullptr);
        device->SetStreamSource(0, nullptr, 0, 0);
    }
    for (IUnknown* object : objects)
        if (object != nullptr)
            object->Release();
    if (device != nullptr)
        device->Release();
    if (d3d != nullptr)
        d3d->Release();
    SetDisplayLayoutForTests(nullptr);
    DestroyWindow(nineWindow);
    DestroyWindow(elevenWindow);
    UnregisterClassW(u"D3D9FrameBenchClass", nullptr);
    CloseWindowDisplay();
}
BENCHMARK(BM_D3D9FrameAgainstD3D11)->Unit(benchmark::kMillisecond);
} // namespace
