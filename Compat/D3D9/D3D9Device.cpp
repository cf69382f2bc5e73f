// The Direct3D 9 device stand-in: its state, loss and reset, copies and
// fills, and draws through the Direct3D 11 layer; CreateDevice's device.
// The thread that made the device.
#include "Compat/D3D9/D3D9Device.h"

#include "Compat/D3D9/D3D9DeviceFactory.h"
#include "Compat/D3D9/D3D9Resources.h"
#include "Compat/D3D9/D3D9SwapChain.h"
#include "Compat/D3D9/D3D9TestHooks.h"
#include "Compat/Win32/Win32Display.h"

#include <cmath>
#include <cstring>
#include <map>

using namespace d3d9_device;

namespace
{
// Turns a primitive count into the number of vertices or indices the draw consumes: 4 triangles
// are 12 as a list and 6 as a strip. Types without a case, triangle fans among them, give 0, which
// DrawWith and the UP draws take as a reason to refuse.
UINT VertexCount(D3DPRIMITIVETYPE type, UINT primitives)
{
    switch (type)
    {
    case D3DPT_POINTLIST:
        return primitives;
    case D3DPT_LINELIST:
        return primitives * 2;
    case D3DPT_LINESTRIP:
        return primitives + 1;
    case D3DPT_TRIANGLELIST:
        return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
        return primitives + 2;
    default:
        return 0;
    }
}

// Render and sampler states are stored as DWORDs, and some of them carry the bits of a float
// (depth bias, slope bias, mip bias). Copying the bytes reinterprets them without a numeric
// conversion and without breaking aliasing rules.
float FloatOf(DWORD bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// The inverse of FloatOf, for defaults that must be stored as float bits: 1.0f becomes 0x3F800000.
DWORD BitsOf(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Splits a D3DCOLOR, whose bytes are alpha, red, green, blue from the top, into red, green, blue,
// alpha in 0 to 1. For example 0x80FF0000 gives 1, 0, 0 and about 0.502.
void ColorFloats(D3DCOLOR color, float out[4])
{
    out[0] = float((color >> 16) & 0xFF) / 255.0f;
    out[1] = float((color >> 8) & 0xFF) / 255.0f;
    out[2] = float(color & 0xFF) / 255.0f;
    out[3] = float(color >> 24) / 255.0f;
}

// Builds the filter number from one bit per stage: 0x10 for linear minification, 0x4 for linear
// magnification, 0x1 for linear mips. Linear min and mag with point mips give 0x14. Anisotropic in
// either of the first two wins over everything, and filters that are not linear count as point.
uint32_t SamplerFilter(DWORD minFilter, DWORD magFilter, DWORD mipFilter)
{
    if (minFilter == D3DTEXF_ANISOTROPIC || magFilter == D3DTEXF_ANISOTROPIC)
        return 0x55;
    return (minFilter == D3DTEXF_LINEAR ? 0x10u : 0u) | (magFilter == D3DTEXF_LINEAR ? 0x4u : 0u) |
           (mipFilter == D3DTEXF_LINEAR ? 0x1u : 0u);
}

// The device's usability. Anything but None makes Present answer D3DERR_DEVICELOST, while draws
// and clears with acceptable arguments return D3D_OK and do nothing. A successful Reset, or a
// scripted D3D_OK from TestCooperativeLevel, brings it back to None.
enum class Loss
{
    None,
    Lost,
    NotReset,
};

// Keeps the Direct3D 9 state in plain arrays and bound pointers. Setters touch only that copy; at
// each draw Describe translates the whole of it into a DrawState for the Direct3D 11 layer. Init
// must succeed before use, because the state arrays hold nothing defined until ResetState has
// filled them.
class Device final : public IDirect3DDevice9
{
public:
    // The core gets a raw pointer back to the device. It does not keep the device alive, so the
    // destructor has to clear it again.
    Device(std::shared_ptr<Core> core, const D3DDEVICE_CREATION_PARAMETERS& creation)
        : m_Core(std::move(core)), m_Creation(creation)
    {
        m_Core->device = this;
    }
    // The order matters for the leak report: bindings, swap chains and the automatic depth surface
    // let go of their references first, so that what is still listed in the core's live objects is
    // held by someone outside the device.
    ~Device()
    {
        ReleaseState();
        for (SwapChain* chain : m_Chains)
            chain->Release();
        m_Chains.clear();
        Hold<IDirect3DSurface9>(m_AutoDepth, nullptr);
        m_Core->device = nullptr;
        // Every object still alive now was leaked by its holder.
        for (ObjectBase* object : m_Core->live)
            if (!object->Contained())
                Log("leak: %s with %u references at the device's release", object->Kind(), object->Refs());
    }

    // ResetState has to come first, since MakeImplicit then sets the depth-enable state, which the
    // clearing of the render states would wipe out. On failure the caller still owns the device
    // and must release it.
    HRESULT Init(D3DPRESENT_PARAMETERS* params)
    {
        ResetState();
        return MakeImplicit(params);
    }

    // ---- IUnknown ----
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDirect3DDevice9)
        {
            *out = static_cast<IDirect3DDevice9*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_Refs; }
    ULONG Release() override
    {
        // The count is kept in a local because the members no longer exist once the object has
        // deleted itself.
        const ULONG left = --m_Refs;
        if (left == 0)
            delete this;
        return left;
    }

    // ---- Loss, reset and presentation ----
    HRESULT TestCooperativeLevel() override
    {
        HRESULT result;
        // A scripted answer replaces the real one and also moves the loss state, so that later
        // draws and presents agree with what the application was told. Other scripted results are
        // returned without changing the state.
        if (Scripted(D3D9ScriptedCall::TestCooperativeLevel, &result))
        {
            // The device follows what it answered: lost, waiting for a reset, or usable again.
            if (result == D3DERR_DEVICELOST)
                m_Loss = Loss::Lost;
            else if (result == D3DERR_DEVICENOTRESET)
                m_Loss = Loss::NotReset;
            else if (result == D3D_OK)
                m_Loss = Loss::None;
            return result;
        }
        // Without a script a lost device is reported at once as ready for Reset, for Lost as well
        // as NotReset, so an application's wait loop goes straight on to Reset.
        return m_Loss == Loss::None ? D3D_OK : D3DERR_DEVICENOTRESET;
    }
    // A fixed 512 MiB (536870912 bytes), whatever has been allocated.
    UINT GetAvailableTextureMem() override { return 512u << 20; }
    HRESULT EvictManagedResources() override { return D3D_OK; }
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* out) override
    {
        if (out == nullptr)
            return D3DERR_INVALIDCALL;
        *out = m_Creation;
        return D3D_OK;
    }
    // Makes a chain that belongs to the caller alone. It is not put in m_Chains, so GetSwapChain,
    // GetNumberOfSwapChains and the releasing in Reset do not see it.
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* params, IDirect3DSwapChain9** out) override
    {
        if (params == nullptr || out == nullptr)
            return D3DERR_INVALIDCALL;
        *out = nullptr;
        // Check fills in defaults in place, so it works on a copy. The caller's structure changes
        // only when the chain has been made.
        D3DPRESENT_PARAMETERS p = *params;
        const HRESULT checked = Check(&p);
        if (FAILED(checked))
            return checked;
        auto* chain = new SwapChain(m_Core, p, false);
        const HRESULT hr = chain->Make();
        if (FAILED(hr))
        {
            // The chain's creation reference is the one held here, so it is dropped through
            // Release and not by deleting the object.
            chain->Release();
            return hr;
        }
        chain->device = this;
        *params = p;
        *out = chain;
        return D3D_OK;
    }
    // Valid indices are those of m_Chains, which holds the implicit chain and nothing else. After
    // a Reset that failed early the list can be empty, and then index 0 is refused too.
    HRESULT GetSwapChain(UINT index, IDirect3DSwapChain9** out) override
    {
        if (out == nullptr || index >= m_Chains.size())
            return D3DERR_INVALIDCALL;
        return Give<IDirect3DSwapChain9>(m_Chains[index], out);
    }
    UINT GetNumberOfSwapChains() override { return UINT(m_Chains.size()); }
    // Runs in two halves. The first only checks, and a refusal there leaves bindings, chains and
    // states as they were, so the application can release what it still holds and call again. The
    // second tears everything down and rebuilds it from the new parameters, with all states back
    // at their defaults.
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override
    {
        if (params == nullptr)
            return D3DERR_INVALIDCALL;
        HRESULT scripted;
        // Only a scripted failure ends the call here. A scripted success falls through to the real
        // reset, since the chain and the states must still be rebuilt.
        if (Scripted(D3D9ScriptedCall::Reset, &scripted) && FAILED(scripted))
        {
            m_Loss = scripted == D3DERR_DEVICELOST ? Loss::Lost : Loss::NotReset;
            return scripted;
        }
        // Every default-pool resource must be gone, and with it every
        // reference to the back buffers and the automatic depth surface.
        const bool backBufferHeld = !m_Chains.empty() && m_Chains[0]->backBuffer != nullptr &&
                                    m_Chains[0]->backBuffer->OwnRefs() > 1 + Bound(m_Chains[0]->backBuffer);
        // One reference belongs to the device's own m_AutoDepth and one to each binding; anything
        // above that is the application's. Bound as the current depth surface the allowed count is
        // 1 + 1 = 2, and a third means someone still holds it. The back buffer is judged the same
        // way, with the chain as its owner.
        const bool depthHeld = m_AutoDepth != nullptr && GetSurface(m_AutoDepth)->OwnRefs() > 1 + Bound(m_AutoDepth);
        if (m_Core->defaultPoolObjects > 0 || backBufferHeld || depthHeld)
        {
            Log("Reset with %d default-pool resources alive%s%s", m_Core->defaultPoolObjects,
                backBufferHeld ? ", the back buffer held" : "", depthHeld ? ", the depth surface held" : "");
            // Even a device that was working becomes unusable after a refused Reset, until a later
            // one succeeds.
            m_Loss = Loss::NotReset;
            return D3DERR_INVALIDCALL;
        }
        // The bindings hold references to the back buffer and the depth surface, so they are
        // emptied before the chains and m_AutoDepth let go of theirs.
        ReleaseState();
        for (SwapChain* chain : m_Chains)
            chain->Release();
        m_Chains.clear();
        Hold<IDirect3DSurface9>(m_AutoDepth, nullptr);
        m_Core->gpu->ReleaseWindows();
        // Must stay ahead of MakeImplicit, which sets the depth-enable state, the viewport and the
        // scissor for the new back buffer.
        ResetState();
        const HRESULT hr = MakeImplicit(params);
        // A failed rebuild leaves the device waiting for another Reset, now with nothing bound
        // from before.
        m_Loss = SUCCEEDED(hr) ? Loss::None : Loss::NotReset;
        return hr;
    }
    // The source and destination rectangles and the dirty region are ignored: the whole image is
    // presented. A window given here takes the place of the chain's own.
    HRESULT Present(const RECT*, const RECT*, HWND window, const void*) override
    {
        return PresentChain(m_Chains[0], window);
    }
    // The common path for the device's Present and, through PresentOnDevice, for a single chain.
    // In order: the scripted answer, the loss state, the scene check, the capture, the window if
    // there is one, and a flush.
    HRESULT PresentChain(SwapChain* chain, HWND window)
    {
        HRESULT scripted;
        if (Scripted(D3D9ScriptedCall::Present, &scripted))
        {
            // Both of these errors mark the device lost, so the application must go through Reset.
            // Other scripted failures are passed on with the state unchanged, and a scripted
            // success goes on to the real present.
            if (scripted == D3DERR_DEVICELOST || scripted == D3DERR_DRIVERINTERNALERROR)
                m_Loss = Loss::Lost;
            if (FAILED(scripted))
                return scripted;
        }
        // NotReset is reported as D3DERR_DEVICELOST too. TestCooperativeLevel is the call that
        // tells the application it may reset.
        if (m_Loss != Loss::None)
            return D3DERR_DEVICELOST;
        if (m_InScene)
        {
            Log("Present inside a scene");
            return D3DERR_INVALIDCALL;
        }
        // Done before any window is looked for, so the capture also happens when nothing can be
        // shown. The choice of image below depends on the chain's state after it.
        chain->Capture();
        // On the window's X11 window while there is one (nothing is shown without a display).
        const HWND shown = window != nullptr ? window : chain->params.hDeviceWindow;
        // A zero handle is not an error. The window step is skipped and the call still flushes and
        // returns D3D_OK.
        const unsigned long x11 = shown != nullptr ? GetWindowX11Handle(shown) : 0;
        Surface* back = chain->backBuffer;
        if (x11 != 0 && GetWindowDisplay() != nullptr && back != nullptr && back->store->image != nullptr)
        {
            std::string error;
            // The number of vertical blanks to wait: immediate gives 0, interval two gives 2, and
            // all other values, the default included, give 1.
            const uint32_t sync = chain->params.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0
                                  : chain->params.PresentationInterval == D3DPRESENT_INTERVAL_TWO     ? 2
                                                                                                      : 1;
            // The front buffer is the back buffer's single-sampled copy.
            d3d9_gpu::Image* shownImage = chain->presented ? chain->front : back->store->image;
            // A failure to reach the window is treated as a loss of the device, which steers the
            // application into its usual recovery through Reset.
            if (!m_Core->gpu->PresentToWindow(shownImage, GetWindowDisplay(), x11, sync, &error))
            {
                Log("Present: %s", error.c_str());
                m_Loss = Loss::Lost;
                return D3DERR_DEVICELOST;
            }
        }
        m_Core->gpu->Flush();
        return D3D_OK;
    }
    HRESULT GetBackBuffer(UINT chain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override
    {
        if (chain >= m_Chains.size())
            return D3DERR_INVALIDCALL;
        return m_Chains[chain]->GetBackBuffer(index, type, surface);
    }

    // ---- Resources ----
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* shared) override
    {
        if (shared != nullptr)
            return D3DERR_INVALIDCALL;
        return MakeTexture(m_Core, width, height, levels, usage, format, pool, texture);
    }
    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE* shared) override
    {
        if (shared != nullptr)
            return D3DERR_INVALIDCALL;
        return MakeVolumeTexture(m_Core, width, height, depth, levels, usage, format, pool, texture);
    }
    HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, HANDLE* shared) override
    {
        if (shared != nullptr)
            return D3DERR_INVALIDCALL;
        return MakeCubeTexture(m_Core, edge, levels, usage, format, pool, texture);
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* shared) override
    {
        // A vertex format code is refused as well as a shared handle. Vertex layouts come from
        // declarations, as there is no fixed-function pipeline.
        if (shared != nullptr || fvf != 0)
            return D3DERR_INVALIDCALL;
        return MakeVertexBuffer(m_Core, length, usage, pool, buffer);
    }
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                              HANDLE* shared) override
    {
        if (shared != nullptr)
            return D3DERR_INVALIDCALL;
        return MakeIndexBuffer(m_Core, length, usage, format, pool, buffer);
    }
    // Makes a colour surface in the default pool; depth formats are refused and the quality level
    // is ignored. Sample types 0 and 1 both become one sample, and larger values are used as the
    // sample count.
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples, DWORD,
                               BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) override
    {
        FormatFacts facts;
        if (shared != nullptr || surface == nullptr || !GetFormatFacts(format, &facts) || facts.depth)
            return D3DERR_INVALIDCALL;
        // Starts null so that the caller's pointer gets a defined value even when MakeSurface
        // fails.
        Surface* made = nullptr;
        const HRESULT hr = MakeSurface(m_Core, width, height, format, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET,
                                       samples > 1 ? samples : 1, lockable != FALSE, false, &made);
        *surface = made;
        return hr;
    }
    // The counterpart of CreateRenderTarget for depth: the format must be a depth one. The quality
    // level and the discard flag are ignored.
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples, DWORD,
                                      BOOL, IDirect3DSurface9** surface, HANDLE* shared) override
    {
        FormatFacts facts;
        if (shared != nullptr || surface == nullptr || !GetFormatFacts(format, &facts) || !facts.depth)
            return D3DERR_INVALIDCALL;
        Surface* made = nullptr;
        const HRESULT hr = MakeSurface(m_Core, width, height, format, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL,
                                       samples > 1 ? samples : 1, false, false, &made);
        *surface = made;
        return hr;
    }
    // The pool is the caller's choice here; the surface is made with no usage flags, a single
    // sample, and as lockable.
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* shared) override
    {
        if (shared != nullptr || surface == nullptr)
            return D3DERR_INVALIDCALL;
        Surface* made = nullptr;
        const HRESULT hr = MakeSurface(m_Core, width, height, format, pool, 0, 1, true, false, &made);
        *surface = made;
        return hr;
    }

    // ---- Copies ----
    HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                          const POINT* point) override
    {
        Surface* from = GetSurface(source);
        Surface* to = GetSurface(destination);
        if (from == nullptr || to == nullptr || from->store->pool != D3DPOOL_SYSTEMMEM ||
            to->store->pool != D3DPOOL_DEFAULT || from->store->format != to->store->format)
            return Refuse("UpdateSurface between these surfaces");
        d3d9_gpu::Box box;
        if (!RectIn(*from, sourceRect, &box))
            return Refuse("UpdateSurface of a rectangle outside the source");
        // Negative coordinates are raised to 0 only so that the conversion to unsigned is
        // harmless; the check two lines on still refuses them. A source box from 16,0 to 32,16
        // with the point 8,4 gives the target 8,4 to 24,20.
        const UINT x = point != nullptr ? UINT(std::max(0, int(point->x))) : box.left;
        const UINT y = point != nullptr ? UINT(std::max(0, int(point->y))) : box.top;
        d3d9_gpu::Box target{x, y, 0, x + box.right - box.left, y + box.bottom - box.top, 1};
        if ((point != nullptr && (point->x < 0 || point->y < 0)) || !BoxIn(*to, target))
            return Refuse("UpdateSurface to a rectangle outside the destination");
        std::vector<uint8_t> bytes;
        if (!from->store->ReadBox(from->sub, box, &bytes) || !to->store->WriteBox(to->sub, target, bytes.data()))
            return D3DERR_INVALIDCALL;
        return D3D_OK;
    }
    // Copies a whole system-memory texture into a default-pool one of the same format, kind and
    // layer count. The source may have larger top levels that the destination lacks, but never
    // fewer levels.
    HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) override
    {
        TextureBase* from = GetTextureBase(source);
        TextureBase* to = GetTextureBase(destination);
        if (from == nullptr || to == nullptr || from->store->pool != D3DPOOL_SYSTEMMEM ||
            to->store->pool != D3DPOOL_DEFAULT || from->store->format != to->store->format ||
            from->store->cube != to->store->cube || from->store->volume != to->store->volume ||
            from->store->layers != to->store->layers || from->store->levels < to->store->levels)
            return Refuse("UpdateTexture between these textures");
        // The source's levels from the one of the destination's size.
        UINT skip = 0;
        // Finds the source level as wide as the destination's top. From 256 wide with 9 levels to
        // 64 wide with 7 levels, skip ends at 2, and 2 + 7 = 9 levels are enough. If no width
        // matches, skip ends at the level count and the next test refuses the call before a height
        // is asked for.
        while (skip < from->store->levels && from->store->Width(skip) != to->store->width)
            ++skip;
        if (skip + to->store->levels > from->store->levels || from->store->Height(skip) != to->store->height)
            return Refuse("UpdateTexture between textures of other sizes");
        // Every level of every layer is copied in full; no record of changed regions is used. If a
        // copy fails midway, the levels already written stay written.
        for (UINT layer = 0; layer < to->store->layers; ++layer)
            for (UINT level = 0; level < to->store->levels; ++level)
            {
                std::vector<uint8_t> bytes;
                const UINT sub = to->store->Sub(level, layer);
                const d3d9_gpu::Box box{
                    0, 0, 0, to->store->Width(level), to->store->Height(level), to->store->Depth(level)};
                if (!from->store->ReadBox(from->store->Sub(level + skip, layer), box, &bytes) ||
                    !to->store->WriteBox(sub, box, bytes.data()))
                    return D3DERR_INVALIDCALL;
            }
        return D3D_OK;
    }
    // Reads a render target back into a system-memory surface of the same format and of exactly
    // the same size. A target without an image has nothing to read and is refused.
    HRESULT GetRenderTargetData(IDirect3DSurface9* target, IDirect3DSurface9* destination) override
    {
        Surface* from = GetSurface(target);
        Surface* to = GetSurface(destination);
        if (from == nullptr || to == nullptr || from->store->image == nullptr || to->store->pool != D3DPOOL_SYSTEMMEM ||
            from->store->format != to->store->format)
            return Refuse("GetRenderTargetData between these surfaces");
        if (from->store->samples > 1)
            return Refuse("GetRenderTargetData of a multisampled surface (StretchRect resolves it first)");
        // A subresource index is the level plus the layer times the level count, so the remainder
        // gives the level: with 5 levels, index 12 is level 2 of layer 2. The same step recurs
        // wherever a surface's own size is needed.
        const UINT level = from->sub % from->store->levels;
        if (from->store->Width(level) != to->store->width || from->store->Height(level) != to->store->height)
            return Refuse("GetRenderTargetData into a surface of another size");
        std::vector<uint8_t> bytes;
        if (!from->store->ReadSub(from->sub, &bytes))
            return D3DERR_INVALIDCALL;
        return to->store->WriteBox(0, {0, 0, 0, to->store->width, to->store->height, 1}, bytes.data())
                   ? D3D_OK
                   : D3DERR_INVALIDCALL;
    }
    HRESULT GetFrontBufferData(UINT chain, IDirect3DSurface9* destination) override
    {
        if (chain >= m_Chains.size())
            return D3DERR_INVALIDCALL;
        return m_Chains[chain]->GetFrontBufferData(destination);
    }
    // Tries a copy on the graphics side for equal sizes, and otherwise scales on the processor.
    // Both surfaces must be in the default pool with the same underlying format, and
    // block-compressed formats are refused, as the scaler addresses single texels.
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                        const RECT* destinationRect, D3DTEXTUREFILTERTYPE filter) override
    {
        Surface* from = GetSurface(source);
        Surface* to = GetSurface(destination);
        if (from == nullptr || to == nullptr || from->store->pool != D3DPOOL_DEFAULT ||
            to->store->pool != D3DPOOL_DEFAULT || from->store->facts.dxgi != to->store->facts.dxgi ||
            from->store->facts.packed != to->store->facts.packed || filter > D3DTEXF_LINEAR ||
            from->store->facts.blockEdge != 1)
            return Refuse("StretchRect between these surfaces");
        d3d9_gpu::Box a, b;
        if (!RectIn(*from, sourceRect, &a) || !RectIn(*to, destinationRect, &b))
            return Refuse("StretchRect of a rectangle outside its surface");
        if (from->store->image == nullptr || to->store->image == nullptr)
            return D3D_OK; // NULL-format targets hold nothing
        const UINT w = a.right - a.left, h = a.bottom - a.top;
        // If this copy does not succeed the call is not over: it goes on to the processor path,
        // where equal sizes map texel to texel.
        if (w == b.right - b.left && h == b.bottom - b.top &&
            m_Core->gpu->Copy(to->store->image, to->sub, b.left, b.top, from->store->image, from->sub, a))
            return D3D_OK;
        // The processor path cannot work on multisampled surfaces. They get through only by the
        // copy above, between rectangles of equal size.
        if (from->store->samples > 1 || to->store->samples > 1)
            return Refuse("StretchRect that scales multisampled surfaces");
        // Scaled: on the processor, point or linear.
        std::vector<uint8_t> in;
        if (!from->store->ReadBox(from->sub, a, &in))
            return D3DERR_INVALIDCALL;
        const UINT texel = from->store->facts.blockBytes;
        const UINT ow = b.right - b.left, oh = b.bottom - b.top;
        std::vector<uint8_t> out(size_t(ow) * oh * texel);
        // The blending below works on each of four bytes separately, so it is limited to four-byte
        // texels and leaves out format 41. For other formats a linear request is quietly served by
        // the nearest texel.
        const bool linear = filter == D3DTEXF_LINEAR && texel == 4 && from->store->facts.dxgi != 41;
        for (UINT y = 0; y < oh; ++y)
            for (UINT x = 0; x < ow; ++x)
            {
                // Maps the centre of an output texel to the source, in coordinates where whole
                // numbers are texel centres. Shrinking 4 texels to 2 gives 0.5 and 2.5, so the
                // linear path averages texels 0 and 1, then 2 and 3.
                const float sx = (x + 0.5f) * w / ow - 0.5f, sy = (y + 0.5f) * h / oh - 0.5f;
                uint8_t* o = &out[(size_t(y) * ow + x) * texel];
                if (!linear)
                {
                    // Rounds to the nearest texel and keeps it inside the source. In the case of 4
                    // texels to 2, the positions 0.5 and 2.5 pick texels 1 and 3.
                    const UINT px = std::min(w - 1, UINT(std::max(0.0f, std::floor(sx + 0.5f))));
                    const UINT py = std::min(h - 1, UINT(std::max(0.0f, std::floor(sy + 0.5f))));
                    std::memcpy(o, &in[(size_t(py) * w + px) * texel], texel);
                    continue;
                }
                // Enlarging puts the first centres below zero: 2 texels to 4 starts at -0.25.
                // Raising that to 0 before the unsigned conversion repeats the edge texel, and the
                // limits on x1 and y1 do the same at the far edge.
                const float cx = std::max(0.0f, sx), cy = std::max(0.0f, sy);
                const UINT x0 = std::min(w - 1, UINT(cx)), y0 = std::min(h - 1, UINT(cy));
                const UINT x1 = std::min(w - 1, x0 + 1), y1 = std::min(h - 1, y0 + 1);
                const float fx = cx - x0, fy = cy - y0;
                for (UINT c = 0; c < 4; ++c)
                {
                    auto at = [&](UINT px, UINT py) { return float(in[(size_t(py) * w + px) * 4 + c]); };
                    const float v = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
                                    (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
                    // Adding 0.5 rounds to the nearest value as the conversion truncates. The
                    // limit keeps a full 255 from becoming 255.5 and leaving the range of a byte
                    // by rounding error.
                    o[c] = uint8_t(std::min(255.0f, v + 0.5f));
                }
            }
        return to->store->WriteBox(to->sub, b, out.data()) ? D3D_OK : D3DERR_INVALIDCALL;
    }
    // Checks the surface and the rectangle and leaves the work to Fill, which Clear uses as well.
    // A null rectangle means the whole surface.
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override
    {
        Surface* target = GetSurface(surface);
        if (target == nullptr || target->store->pool != D3DPOOL_DEFAULT || target->store->facts.depth)
            return Refuse("ColorFill of this surface");
        d3d9_gpu::Box box;
        if (!RectIn(*target, rect, &box))
            return Refuse("ColorFill of a rectangle outside the surface");
        return Fill(*target, box, color);
    }

    // ---- Targets ----
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override
    {
        Surface* s = GetSurface(surface);
        if (index >= 4 || (index == 0 && surface == nullptr) ||
            (s != nullptr && (s->usage & D3DUSAGE_RENDERTARGET) == 0))
            return Refuse("SetRenderTarget of this surface");
        Hold(m_Targets[index], surface);
        if (index == 0 && s != nullptr)
        {
            // Binding slot 0 resets both the viewport and the scissor to the whole level, so an
            // application's own values must be set after the target. Level 1 of a 256-wide texture
            // gives a width of 128.
            const UINT level = s->sub % s->store->levels;
            m_Viewport = {0, 0, s->store->Width(level), s->store->Height(level), 0.0f, 1.0f};
            m_Scissor = {0, 0, LONG(m_Viewport.Width), LONG(m_Viewport.Height)};
        }
        return D3D_OK;
    }
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override
    {
        if (index >= 4)
            return D3DERR_INVALIDCALL;
        return Give(m_Targets[index], surface);
    }
    // A null surface unbinds depth, after which Clear of depth or stencil is refused. The
    // automatic depth surface stays alive while unbound, as m_AutoDepth holds its own reference.
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override
    {
        Surface* s = GetSurface(surface);
        if (s != nullptr && !s->store->facts.depth)
            return Refuse("SetDepthStencilSurface of a colour surface");
        Hold(m_Depth, surface);
        return D3D_OK;
    }
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override { return Give(m_Depth, surface); }
    HRESULT BeginScene() override
    {
        if (m_InScene)
            return D3DERR_INVALIDCALL;
        // The flag enforces pairing with EndScene and stops a present in the middle of a scene.
        // Draws and clears do not look at it.
        m_InScene = true;
        return D3D_OK;
    }
    HRESULT EndScene() override
    {
        if (!m_InScene)
            return D3DERR_INVALIDCALL;
        m_InScene = false;
        return D3D_OK;
    }
    // Clears the bound targets and the depth surface within the viewport, further cut by the
    // scissor when its test is on and by the given rectangles. Everything that can refuse the call
    // is tested before the first clear, so a refused call changes nothing.
    HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override
    {
        // The mask 7 covers the target, depth and stencil flags (1, 2 and 4); any other bit is
        // refused.
        if ((count > 0 && rects == nullptr) || (flags & ~7u) != 0)
            return D3DERR_INVALIDCALL;
        // On a lost device the clear is dropped but reported as done, as draws are, so an
        // application can finish its frame and learn of the loss from Present.
        if (m_Loss != Loss::None)
            return D3D_OK;
        Surface* depth = GetSurface(m_Depth);
        if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0 && depth == nullptr)
            return Refuse("Clear of depth or stencil without a depth surface");
        if ((flags & D3DCLEAR_STENCIL) != 0 && !depth->store->facts.stencil)
            return Refuse("Clear of stencil on a surface without stencil");
        // The viewport, within the scissor rectangle while its test is on.
        LONG area[4] = {LONG(m_Viewport.X), LONG(m_Viewport.Y), LONG(m_Viewport.X + m_Viewport.Width),
                        LONG(m_Viewport.Y + m_Viewport.Height)};
        if (m_RenderStates[D3DRS_SCISSORTESTENABLE] != 0)
        {
            area[0] = std::max(area[0], m_Scissor.left);
            area[1] = std::max(area[1], m_Scissor.top);
            area[2] = std::min(area[2], m_Scissor.right);
            area[3] = std::min(area[3], m_Scissor.bottom);
        }
        std::vector<RECT> pieces;
        if (count == 0)
            pieces.push_back({area[0], area[1], area[2], area[3]});
        // Each rectangle is intersected with the area. With a 640 by 480 viewport, 600,400 to
        // 700,500 becomes 600,400 to 640,480. A rectangle wholly outside ends with left at or past
        // right, or top at or past bottom, and is skipped in the loops below.
        for (DWORD i = 0; i < count; ++i)
            pieces.push_back({std::max(area[0], rects[i].left), std::max(area[1], rects[i].top),
                              std::min(area[2], rects[i].right), std::min(area[3], rects[i].bottom)});
        // A failed piece is remembered but does not stop the loop, so the other pieces and targets
        // are still cleared before the error is returned.
        HRESULT result = D3D_OK;
        if ((flags & D3DCLEAR_TARGET) != 0)
            for (IDirect3DSurface9* t : m_Targets)
            {
                Surface* target = GetSurface(t);
                if (target == nullptr)
                    continue;
                const UINT level = target->sub % target->store->levels;
                const LONG w = LONG(target->store->Width(level)), h = LONG(target->store->Height(level));
                for (const RECT& piece : pieces)
                {
                    // Cut once more to this target's own level, since the viewport was measured
                    // against slot 0 and other targets may be smaller.
                    const RECT r{std::max(LONG(0), piece.left), std::max(LONG(0), piece.top), std::min(w, piece.right),
                                 std::min(h, piece.bottom)};
                    if (r.left >= r.right || r.top >= r.bottom)
                        continue;
                    if (FAILED(Fill(*target, {UINT(r.left), UINT(r.top), 0, UINT(r.right), UINT(r.bottom), 1}, color)))
                        result = D3DERR_INVALIDCALL;
                }
            }
        // Depth and stencil of the same pieces, cut to the depth surface.
        if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0 && depth->store->image != nullptr)
        {
            const LONG w = LONG(depth->store->width), h = LONG(depth->store->height);
            for (const RECT& piece : pieces)
            {
                const RECT r{std::max(LONG(0), piece.left), std::max(LONG(0), piece.top), std::min(w, piece.right),
                             std::min(h, piece.bottom)};
                if (r.left >= r.right || r.top >= r.bottom)
                    continue;
                const d3d9_gpu::Box area{UINT(r.left), UINT(r.top), 0, UINT(r.right), UINT(r.bottom), 1};
                // Depth is limited to 0 to 1 and the stencil value to its low 8 bits. Which of the
                // two is written follows the flags, so the other keeps its contents.
                if (!m_Core->gpu->ClearDepth(depth->store->image, (flags & D3DCLEAR_ZBUFFER) != 0,
                                             (flags & D3DCLEAR_STENCIL) != 0, std::min(1.0f, std::max(0.0f, z)),
                                             uint8_t(stencil), &area))
                    result = D3DERR_INVALIDCALL;
            }
        }
        return result;
    }

    // ---- State ----
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override
    {
        // States up to 511 reach the last world matrix, 256 + 255. The matrices are kept just to
        // be read back by GetTransform; no draw uses them, as vertex programs take theirs from
        // constants.
        if (matrix == nullptr || state >= 512)
            return D3DERR_INVALIDCALL;
        m_Transforms[state] = *matrix;
        return D3D_OK;
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override
    {
        if (matrix == nullptr || state >= 512)
            return D3DERR_INVALIDCALL;
        // A matrix that was never set, or was dropped by ResetState, reads as identity. That is
        // why the map can stay empty by default.
        auto it = m_Transforms.find(state);
        *matrix =
            it != m_Transforms.end() ? it->second : D3DMATRIX{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        return D3D_OK;
    }
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override
    {
        Surface* target = GetSurface(m_Targets[0]);
        if (viewport == nullptr || target == nullptr || viewport->MinZ < 0.0f || viewport->MaxZ > 1.0f ||
            viewport->MinZ > viewport->MaxZ)
            return D3DERR_INVALIDCALL;
        const UINT level = target->sub % target->store->levels;
        // Added in 64 bits so that a huge offset cannot wrap round and pass: X = 4294967295 with
        // Width = 2 gives 4294967297, not 1.
        if (uint64_t(viewport->X) + viewport->Width > target->store->Width(level) ||
            uint64_t(viewport->Y) + viewport->Height > target->store->Height(level))
            return Refuse("SetViewport outside the render target");
        m_Viewport = *viewport;
        return D3D_OK;
    }
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override
    {
        if (viewport == nullptr)
            return D3DERR_INVALIDCALL;
        *viewport = m_Viewport;
        return D3D_OK;
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override
    {
        // Only the state's number is checked, as it indexes the array. The value is stored as
        // given and returned unchanged by GetRenderState; replacing values out of range is left to
        // Describe.
        if (state >= kD3D9RenderStateCount)
            return D3DERR_INVALIDCALL;
        m_RenderStates[state] = value;
        return D3D_OK;
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override
    {
        if (state >= kD3D9RenderStateCount || value == nullptr)
            return D3DERR_INVALIDCALL;
        *value = m_RenderStates[state];
        return D3D_OK;
    }
    HRESULT GetTexture(DWORD sampler, IDirect3DBaseTexture9** texture) override
    {
        const int slot = SamplerSlot(sampler);
        if (slot < 0 || texture == nullptr)
            return D3DERR_INVALIDCALL;
        *texture = m_Textures[slot];
        // The caller receives a reference of its own and must release it. The other getters that
        // hand out a bound object follow the same rule.
        if (*texture != nullptr)
            (*texture)->AddRef();
        return D3D_OK;
    }
    HRESULT SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) override
    {
        // The public sampler number is not the array index; SamplerSlot maps it and gives -1 for
        // numbers that do not exist. A null texture empties the slot.
        const int slot = SamplerSlot(sampler);
        if (slot < 0 || (texture != nullptr && GetTextureBase(texture) == nullptr))
            return D3DERR_INVALIDCALL;
        Hold(m_Textures[slot], texture);
        return D3D_OK;
    }
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override
    {
        if (stage >= 8 || type >= 33 || value == nullptr)
            return D3DERR_INVALIDCALL;
        *value = m_StageStates[stage][type];
        return D3D_OK;
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override
    {
        if (stage >= 8 || type >= 33)
            return D3DERR_INVALIDCALL;
        // Stored for GetTextureStageState alone. Describe does not read stage states, since draws
        // without programs are refused.
        m_StageStates[stage][type] = value;
        return D3D_OK;
    }
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override
    {
        const int slot = SamplerSlot(sampler);
        if (slot < 0 || type == 0 || type > D3DSAMP_DMAPOFFSET || value == nullptr)
            return D3DERR_INVALIDCALL;
        *value = m_Samplers[slot][type];
        return D3D_OK;
    }
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override
    {
        const int slot = SamplerSlot(sampler);
        // The accepted types are 1 to 13, which is why each row of m_Samplers has 14 entries with
        // the first unused.
        if (slot < 0 || type == 0 || type > D3DSAMP_DMAPOFFSET)
            return D3DERR_INVALIDCALL;
        m_Samplers[slot][type] = value;
        return D3D_OK;
    }
    HRESULT SetScissorRect(const RECT* rect) override
    {
        // An empty rectangle, with equal edges, is accepted and cuts everything away while the
        // test is on; an inverted one is refused. The rectangle is not compared with the target's
        // size.
        if (rect == nullptr || rect->left > rect->right || rect->top > rect->bottom)
            return D3DERR_INVALIDCALL;
        m_Scissor = *rect;
        return D3D_OK;
    }
    HRESULT GetScissorRect(RECT* rect) override
    {
        if (rect == nullptr)
            return D3DERR_INVALIDCALL;
        *rect = m_Scissor;
        return D3D_OK;
    }

    // ---- Draws ----
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitives) override
    {
        // The shared checks and the state translation are in DrawWith. The function passed in just
        // issues the draw, with the count DrawWith worked out.
        return DrawWith(type, primitives,
                        [&](d3d9_gpu::DrawState& state, UINT count, std::string* error)
                        {
                            (void)state;
                            return m_Core->gpu->Draw(state, count, startVertex, 0, false, error);
                        });
    }
    // The index width comes from the bound buffer, not from the call. The vertex range hints are
    // ignored.
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT, UINT, UINT startIndex,
                                 UINT primitives) override
    {
        BufferObject* indices = GetBuffer(m_Indices);
        if (indices == nullptr || indices->buffer == nullptr)
            return Refuse("DrawIndexedPrimitive without an index buffer");
        const UINT indexBytes = indices->format == D3DFMT_INDEX32 ? 4 : 2;
        // Tested in 64 bits against the buffer's size. A 120-byte buffer of 16-bit indices holds
        // 60: starting at 30, 10 triangles just fit (60), and 11 need 63 and are refused.
        if (uint64_t(startIndex) + VertexCount(type, primitives) > indices->bytes.size() / indexBytes)
            return Refuse("DrawIndexedPrimitive past the index buffer");
        return DrawWith(type, primitives,
                        [&](d3d9_gpu::DrawState& state, UINT count, std::string* error)
                        {
                            // Set here and not in Describe, because only indexed draws need an
                            // index buffer and the UP draw supplies a temporary one.
                            state.indices = indices->buffer;
                            state.indexFormat = indexBytes == 4 ? 42 : 57;
                            return m_Core->gpu->Draw(state, count, startIndex, baseVertex, true, error);
                        });
    }
    // Draws from the caller's memory by uploading it into a temporary vertex buffer, which exists
    // for this one call.
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitives, const void* vertices, UINT stride) override
    {
        const UINT count = VertexCount(type, primitives);
        if (vertices == nullptr || stride == 0 || count == 0)
            return D3DERR_INVALIDCALL;
        d3d9_gpu::Buffer* buffer = UserBuffer(false, vertices, count * stride);
        if (buffer == nullptr)
            return D3DERR_INVALIDCALL;
        // As in Direct3D 9, stream 0 is unset afterwards.
        Hold<IDirect3DVertexBuffer9>(m_Streams[0].buffer, nullptr);
        const HRESULT hr = DrawWith(type, primitives,
                                    [&](d3d9_gpu::DrawState& state, UINT n, std::string* error)
                                    {
                                        // Runs after Describe, which found stream 0 empty, so the
                                        // temporary buffer takes that place in the state without
                                        // ever being bound to the device.
                                        state.streams[0] = {buffer, 0, stride};
                                        return m_Core->gpu->Draw(state, n, 0, 0, false, error);
                                    });
        // Reached whether the draw was issued, refused or dropped on a lost device, so the
        // temporary buffer does not outlive the call.
        m_Core->gpu->DestroyBuffer(buffer);
        return hr;
    }
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT, UINT vertexCount, UINT primitives, const void* indices,
                                   D3DFORMAT indexFormat, const void* vertexData, UINT stride) override
    {
        const UINT count = VertexCount(type, primitives);
        const UINT indexBytes = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
        if (indices == nullptr || vertexData == nullptr || stride == 0 || count == 0 || vertexCount == 0 ||
            (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
            return D3DERR_INVALIDCALL;
        d3d9_gpu::Buffer* vb = UserBuffer(false, vertexData, vertexCount * stride);
        d3d9_gpu::Buffer* ib = UserBuffer(true, indices, count * indexBytes);
        // As well as stream 0, the bound index buffer is unset by this call, so an application
        // must set both again before its next ordinary indexed draw.
        Hold<IDirect3DVertexBuffer9>(m_Streams[0].buffer, nullptr);
        Hold<IDirect3DIndexBuffer9>(m_Indices, nullptr);
        // Starts as a failure for the case where one of the two uploads did not succeed and no
        // draw is tried.
        HRESULT hr = D3DERR_INVALIDCALL;
        if (vb != nullptr && ib != nullptr)
            hr = DrawWith(type, primitives,
                          [&](d3d9_gpu::DrawState& state, UINT n, std::string* error)
                          {
                              state.streams[0] = {vb, 0, stride};
                              state.indices = ib;
                              state.indexFormat = indexBytes == 4 ? 42 : 57;
                              return m_Core->gpu->Draw(state, n, 0, 0, true, error);
                          });
        m_Core->gpu->DestroyBuffer(vb);
        m_Core->gpu->DestroyBuffer(ib);
        return hr;
    }
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration) override
    {
        return MakeDeclaration(m_Core, elements, declaration);
    }
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override
    {
        Hold(m_Declaration, declaration);
        return D3D_OK;
    }
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override
    {
        if (declaration == nullptr)
            return D3DERR_INVALIDCALL;
        *declaration = m_Declaration;
        if (m_Declaration != nullptr)
            m_Declaration->AddRef();
        return D3D_OK;
    }
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override
    {
        // The Direct3D 9 call carries no length, so 0 is passed as the size.
        // CreateVertexShaderOfSize is for callers that know how long their code is.
        return CreateVertexShaderOfSize(function, 0, shader);
    }
    HRESULT CreateVertexShaderOfSize(const void* code, size_t bytes, IDirect3DVertexShader9** shader) override
    {
        if (shader == nullptr)
            return D3DERR_INVALIDCALL;
        IUnknown* made = nullptr;
        const HRESULT hr = MakeShader(m_Core, true, code, bytes, &made);
        *shader = static_cast<IDirect3DVertexShader9*>(made);
        return hr;
    }
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override
    {
        Hold(m_VertexShader, shader);
        return D3D_OK;
    }
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override
    {
        if (shader == nullptr)
            return D3DERR_INVALIDCALL;
        *shader = m_VertexShader;
        if (m_VertexShader != nullptr)
            m_VertexShader->AddRef();
        return D3D_OK;
    }
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override
    {
        return SetFloats(m_VsConstants, m_VsChanged, start, data, count);
    }
    HRESULT GetVertexShaderConstantF(UINT start, float* data, UINT count) override
    {
        return GetFloats(m_VsConstants, start, data, count);
    }
    HRESULT SetVertexShaderConstantI(UINT start, const int* data, UINT count) override
    {
        return SetInts(m_VsConstants, m_VsChanged, start, data, count);
    }
    HRESULT GetVertexShaderConstantI(UINT start, int* data, UINT count) override
    {
        return GetInts(m_VsConstants, start, data, count);
    }
    HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) override
    {
        return SetBools(m_VsConstants, m_VsChanged, start, data, count);
    }
    HRESULT GetVertexShaderConstantB(UINT start, BOOL* data, UINT count) override
    {
        return GetBools(m_VsConstants, start, data, count);
    }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override
    {
        if (stream >= 16)
            return D3DERR_INVALIDCALL;
        // Offset and stride are stored even when the buffer is null, and neither is compared with
        // the buffer's size here.
        Hold(m_Streams[stream].buffer, buffer);
        m_Streams[stream].offset = offset;
        m_Streams[stream].stride = stride;
        return D3D_OK;
    }
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) override
    {
        if (stream >= 16 || buffer == nullptr || offset == nullptr || stride == nullptr)
            return D3DERR_INVALIDCALL;
        *buffer = m_Streams[stream].buffer;
        if (*buffer != nullptr)
            (*buffer)->AddRef();
        *offset = m_Streams[stream].offset;
        *stride = m_Streams[stream].stride;
        return D3D_OK;
    }
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override
    {
        Hold(m_Indices, buffer);
        return D3D_OK;
    }
    HRESULT GetIndices(IDirect3DIndexBuffer9** buffer) override
    {
        if (buffer == nullptr)
            return D3DERR_INVALIDCALL;
        *buffer = m_Indices;
        if (m_Indices != nullptr)
            m_Indices->AddRef();
        return D3D_OK;
    }
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override
    {
        return CreatePixelShaderOfSize(function, 0, shader);
    }
    HRESULT CreatePixelShaderOfSize(const void* code, size_t bytes, IDirect3DPixelShader9** shader) override
    {
        if (shader == nullptr)
            return D3DERR_INVALIDCALL;
        IUnknown* made = nullptr;
        const HRESULT hr = MakeShader(m_Core, false, code, bytes, &made);
        *shader = static_cast<IDirect3DPixelShader9*>(made);
        return hr;
    }
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override
    {
        Hold(m_PixelShader, shader);
        return D3D_OK;
    }
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override
    {
        if (shader == nullptr)
            return D3DERR_INVALIDCALL;
        *shader = m_PixelShader;
        if (m_PixelShader != nullptr)
            m_PixelShader->AddRef();
        return D3D_OK;
    }
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override
    {
        return SetFloats(m_PsConstants, m_PsChanged, start, data, count);
    }
    HRESULT GetPixelShaderConstantF(UINT start, float* data, UINT count) override
    {
        return GetFloats(m_PsConstants, start, data, count);
    }
    HRESULT SetPixelShaderConstantI(UINT start, const int* data, UINT count) override
    {
        return SetInts(m_PsConstants, m_PsChanged, start, data, count);
    }
    HRESULT GetPixelShaderConstantI(UINT start, int* data, UINT count) override
    {
        return GetInts(m_PsConstants, start, data, count);
    }
    HRESULT SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) override
    {
        return SetBools(m_PsConstants, m_PsChanged, start, data, count);
    }
    HRESULT GetPixelShaderConstantB(UINT start, BOOL* data, UINT count) override
    {
        return GetBools(m_PsConstants, start, data, count);
    }
    HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override { return MakeQuery(m_Core, type, query); }

    Loss GetLoss() const { return m_Loss; }

private:
    // One vertex stream, with offset and stride in bytes. The pointer carries a reference that
    // Hold manages; the struct itself releases nothing, so ReleaseState must empty it before the
    // device goes away.
    struct StreamBinding
    {
        IDirect3DVertexBuffer9* buffer = nullptr;
        UINT offset = 0, stride = 0;
    };

    // Logs the reason and supplies the error code, so a caller can refuse in a single return
    // statement.
    static HRESULT Refuse(const char* what)
    {
        Log("%s is refused", what);
        return D3DERR_INVALIDCALL;
    }
    // Maps a Direct3D 9 sampler number to a row of m_Samplers and m_Textures. Pixel samplers 0 to
    // 15 keep their number and the four vertex samplers become 16 to 19, so
    // D3DVERTEXTEXTURESAMPLER0 + 2 gives 18. Anything else, the displacement map sampler included,
    // gives -1.
    static int SamplerSlot(DWORD sampler)
    {
        if (sampler < 16)
            return int(sampler);
        if (sampler >= D3DVERTEXTEXTURESAMPLER0 && sampler < D3DVERTEXTEXTURESAMPLER0 + 4)
            return int(16 + sampler - D3DVERTEXTEXTURESAMPLER0);
        return -1;
    }
    // How many device bindings hold `surface` (a reference each).
    ULONG Bound(IDirect3DSurface9* surface) const
    {
        // The same surface may sit in several target slots, and each of them counts. Reset
        // compares this sum with the surface's reference count.
        ULONG n = m_Depth == surface ? 1 : 0;
        for (IDirect3DSurface9* t : m_Targets)
            n += t == surface ? 1 : 0;
        return n;
    }
    // True for a box that is not empty and lies within the surface's own level. The depth range is
    // not looked at.
    static bool BoxIn(const Surface& s, const d3d9_gpu::Box& box)
    {
        const UINT level = s.sub % s.store->levels;
        return box.left < box.right && box.top < box.bottom && box.right <= s.store->Width(level) &&
               box.bottom <= s.store->Height(level);
    }
    // Turns an optional rectangle into a box, with null meaning the whole level, and tells whether
    // it fits. The box may already have been written when the answer is false.
    static bool RectIn(const Surface& s, const RECT* rect, d3d9_gpu::Box* box)
    {
        const UINT level = s.sub % s.store->levels;
        if (rect == nullptr)
        {
            *box = {0, 0, 0, s.store->Width(level), s.store->Height(level), 1};
            return true;
        }
        // Signs are dealt with before the unsigned conversion. A negative left or top is refused
        // outright; a negative right or bottom becomes 0, which can never exceed left or top and
        // so fails in BoxIn.
        if (rect->left < 0 || rect->top < 0)
            return false;
        *box = {UINT(rect->left),
                UINT(rect->top),
                0,
                UINT(std::max(0, int(rect->right))),
                UINT(std::max(0, int(rect->bottom))),
                1};
        return BoxIn(s, *box);
    }
    // Fills by a clear on the graphics side when it can, and otherwise writes a block of equal
    // texels from memory. The box must already lie within the target, as Clear and ColorFill make
    // sure.
    HRESULT Fill(Surface& target, const d3d9_gpu::Box& box, D3DCOLOR color)
    {
        Store& store = *target.store;
        // A surface of the NULL format has no image, so there is nothing to fill and the call
        // succeeds.
        if (store.image == nullptr)
            return D3D_OK;
        const UINT level = target.sub % store.levels;
        // The clear takes no rectangle, so it is used only when the box covers the whole level of
        // a single-layer render target. If it fails, the texel path below is tried.
        if (box.left == 0 && box.top == 0 && box.right == store.Width(level) && box.bottom == store.Height(level) &&
            (store.usage & D3DUSAGE_RENDERTARGET) != 0 && store.layers == 1)
        {
            float rgba[4];
            ColorFloats(color, rgba);
            d3d9_gpu::Target t;
            t.image = store.image;
            t.sub = target.sub;
            if (m_Core->gpu->ClearColor(t, rgba))
                return D3D_OK;
        }
        uint8_t texel[16];
        // Texels cannot be written from memory into a multisampled surface, so only the full clear
        // above works for one.
        if (store.samples > 1)
            return Refuse("a fill of part of a multisampled surface");
        if (store.facts.blockEdge != 1 || !PackColor(store.facts, color, texel))
            return Refuse("a fill of this format");
        const UINT w = box.right - box.left, h = box.bottom - box.top, size = store.facts.blockBytes;
        // Sized in size_t to keep the product from wrapping in 32 bits. A 100 by 50 box of
        // four-byte texels takes 20000 bytes.
        std::vector<uint8_t> bytes(size_t(w) * h * size);
        for (size_t i = 0; i < size_t(w) * h; ++i)
            std::memcpy(&bytes[i * size], texel, size);
        return store.WriteBox(target.sub, box, bytes.data()) ? D3D_OK : D3DERR_INVALIDCALL;
    }
    // Returns a buffer filled with the caller's data, or null if either step failed, so a
    // half-made one is never handed out. The caller must destroy the result.
    d3d9_gpu::Buffer* UserBuffer(bool index, const void* data, UINT size)
    {
        d3d9_gpu::Buffer* buffer = m_Core->gpu->CreateBuffer(size, index);
        if (buffer != nullptr && !m_Core->gpu->WriteBuffer(buffer, 0, data, size))
        {
            m_Core->gpu->DestroyBuffer(buffer);
            return nullptr;
        }
        return buffer;
    }

    // The frame of every draw: count the vertices, drop the draw if the device is lost, translate
    // the state, then let the given function issue it. That function gets the state after Describe
    // has filled it and may replace parts of it, as the indexed and UP draws do.
    template <typename Issue> HRESULT DrawWith(D3DPRIMITIVETYPE type, UINT primitives, Issue issue)
    {
        const UINT count = VertexCount(type, primitives);
        if (count == 0)
        {
            if (type == D3DPT_TRIANGLEFAN)
                Log("triangle fans are not drawn");
            return D3DERR_INVALIDCALL;
        }
        // A dropped draw reports success, so the application learns of the loss from Present. The
        // constants stay marked as changed.
        if (m_Loss != Loss::None)
            return D3D_OK;
        d3d9_gpu::DrawState state;
        if (!Describe(&state, type))
            return D3DERR_INVALIDCALL;
        std::string error;
        if (!issue(state, count, &error))
        {
            Log("a draw is refused: %s", error.c_str());
            return D3DERR_INVALIDCALL;
        }
        // Cleared only after a draw was issued. A refused draw leaves the marks up, and the next
        // one uploads the constants.
        m_VsChanged = m_PsChanged = false;
        return D3D_OK;
    }
    // Translates all bound objects and states into the layer's draw description, replacing values
    // out of range with a usable default. Returns false, after logging why, when the draw needs
    // something that cannot be run. The pointers it stores are borrowed from the bindings and
    // serve this draw only.
    bool Describe(d3d9_gpu::DrawState* s, D3DPRIMITIVETYPE type)
    {
        const DWORD* rs = m_RenderStates;
        for (UINT i = 0; i < 4; ++i)
        {
            // Targets without an image (the NULL format) are left out, so a depth-only pass works
            // with one bound. Writing as sRGB applies to slot 0 alone.
            Surface* target = GetSurface(m_Targets[i]);
            if (target != nullptr && target->store->image != nullptr)
                s->colors[i] = {target->store->image, target->sub, rs[D3DRS_SRGBWRITEENABLE] != 0 && i == 0};
        }
        Surface* depth = GetSurface(m_Depth);
        if (depth != nullptr && depth->store->image != nullptr)
            s->depth = {depth->store->image, depth->sub, false};
        // Direct3D 9 samples at whole pixel coordinates: the viewport moves by half a pixel.
        s->viewport[0] = float(m_Viewport.X) + 0.5f;
        // A vertex that Direct3D 9 puts at 10.0, the centre of pixel 10, lands at 10.5, which is
        // that pixel's centre in Direct3D 11. Without the shift, coverage and texture lookups
        // would be off by half a pixel.
        s->viewport[1] = float(m_Viewport.Y) + 0.5f;
        s->viewport[2] = float(m_Viewport.Width);
        s->viewport[3] = float(m_Viewport.Height);
        s->viewport[4] = m_Viewport.MinZ;
        s->viewport[5] = m_Viewport.MaxZ;
        s->scissor[0] = m_Scissor.left;
        s->scissor[1] = m_Scissor.top;
        s->scissor[2] = m_Scissor.right;
        s->scissor[3] = m_Scissor.bottom;
        s->scissorEnable = rs[D3DRS_SCISSORTESTENABLE] != 0;
        auto blendFactor = [](DWORD f, bool alpha) -> uint32_t
        {
            // Direct3D 11 has no factor that sets both sides at once. The source half is chosen
            // here, and the colour destination is set to its partner further down.
            if (f == D3DBLEND_BOTHSRCALPHA)
                return D3DBLEND_SRCALPHA;
            if (f == D3DBLEND_BOTHINVSRCALPHA)
                return D3DBLEND_INVSRCALPHA;
            if (alpha && (f == D3DBLEND_SRCCOLOR || f == D3DBLEND_INVSRCCOLOR || f == D3DBLEND_DESTCOLOR ||
                          f == D3DBLEND_INVDESTCOLOR))
                return f + 2; // the alpha of the same operand
            // The numbers of the remaining factors are the same in both versions, so they pass
            // unchanged. Zero and unknown values become ONE.
            return f >= 1 && f <= 15 ? f : D3DBLEND_ONE;
        };
        s->blendEnable = rs[D3DRS_ALPHABLENDENABLE] != 0;
        s->srcBlend = blendFactor(rs[D3DRS_SRCBLEND], false);
        s->destBlend = blendFactor(rs[D3DRS_DESTBLEND], false);
        // With one of the combined source factors, D3DRS_DESTBLEND is overruled for colour: source
        // alpha is paired with inverse source alpha, and the other way round.
        if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA)
            s->destBlend = D3DBLEND_INVSRCALPHA;
        if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA)
            s->destBlend = D3DBLEND_SRCALPHA;
        s->blendOp = rs[D3DRS_BLENDOP] >= 1 && rs[D3DRS_BLENDOP] <= 5 ? rs[D3DRS_BLENDOP] : D3DBLENDOP_ADD;
        // While separate alpha blending is off, the alpha channel follows the colour states and
        // its own three states are ignored.
        const bool separate = rs[D3DRS_SEPARATEALPHABLENDENABLE] != 0;
        s->srcBlendAlpha = blendFactor(separate ? rs[D3DRS_SRCBLENDALPHA] : rs[D3DRS_SRCBLEND], true);
        s->destBlendAlpha = blendFactor(separate ? rs[D3DRS_DESTBLENDALPHA] : rs[D3DRS_DESTBLEND], true);
        const DWORD opAlpha = separate ? rs[D3DRS_BLENDOPALPHA] : rs[D3DRS_BLENDOP];
        s->blendOpAlpha = opAlpha >= 1 && opAlpha <= 5 ? opAlpha : D3DBLENDOP_ADD;
        const D3DRENDERSTATETYPE masks[4] = {D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1, D3DRS_COLORWRITEENABLE2,
                                             D3DRS_COLORWRITEENABLE3};
        for (UINT i = 0; i < 4; ++i)
            s->writeMask[i] = rs[masks[i]] & 15u;
        ColorFloats(rs[D3DRS_BLENDFACTOR], s->blendFactor);
        // Both D3DZB_TRUE and D3DZB_USEW turn the depth test on; the second gets no treatment of
        // its own.
        s->depthEnable = rs[D3DRS_ZENABLE] != D3DZB_FALSE;
        s->depthWrite = rs[D3DRS_ZWRITEENABLE] != 0;
        // Comparison functions and stencil operations are numbered 1 to 8 in both versions and
        // pass through. Anything else becomes one that has no effect: always pass, or keep.
        auto cmp = [](DWORD f) { return f >= 1 && f <= 8 ? f : D3DCMP_ALWAYS; };
        auto op = [](DWORD o) { return o >= 1 && o <= 8 ? o : D3DSTENCILOP_KEEP; };
        s->depthFunc = cmp(rs[D3DRS_ZFUNC]);
        s->stencilEnable = rs[D3DRS_STENCILENABLE] != 0;
        // The states are 32 bits wide but a stencil value has 8, so the default mask of 0xFFFFFFFF
        // becomes 0xFF.
        s->stencilRead = rs[D3DRS_STENCILMASK] & 0xFF;
        s->stencilWrite = rs[D3DRS_STENCILWRITEMASK] & 0xFF;
        s->stencilRef = rs[D3DRS_STENCILREF] & 0xFF;
        // Direct3D 9's clockwise faces are the front ones, as in Direct3D 11.
        const uint32_t cw[4] = {op(rs[D3DRS_STENCILFAIL]), op(rs[D3DRS_STENCILZFAIL]), op(rs[D3DRS_STENCILPASS]),
                                cmp(rs[D3DRS_STENCILFUNC])};
        const uint32_t ccw[4] = {op(rs[D3DRS_CCW_STENCILFAIL]), op(rs[D3DRS_CCW_STENCILZFAIL]),
                                 op(rs[D3DRS_CCW_STENCILPASS]), cmp(rs[D3DRS_CCW_STENCILFUNC])};
        const bool twoSided = rs[D3DRS_TWOSIDEDSTENCILMODE] != 0;
        std::memcpy(s->frontOps, cw, sizeof(cw));
        // Without two-sided mode both faces use the clockwise set, and the counter-clockwise
        // states have no effect. Both arrays keep the same order: fail, depth fail, pass,
        // function.
        std::memcpy(s->backOps, twoSided ? ccw : cw, sizeof(cw));
        // Only wireframe is told apart; point fill is drawn as solid.
        s->fill = rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? 2u : 3u;
        // Clockwise faces are the front ones, so culling them gives 2 and culling the
        // counter-clockwise back faces gives 3. Any other value culls nothing.
        s->cull = rs[D3DRS_CULLMODE] == D3DCULL_CW ? 2u : rs[D3DRS_CULLMODE] == D3DCULL_CCW ? 3u : 1u;
        // The depth bias in units of the depth format's least step.
        const bool depth16 = depth != nullptr && depth->store->facts.blockBytes == 2;
        // Direct3D 9 gives the bias as a fraction of the depth range, Direct3D 11 as a whole
        // number of steps. A bias of 0.0001 becomes 7 steps with 16 bits and 1678 with 24. Without
        // a depth surface the 24-bit scale is used.
        s->depthBias = int32_t(std::lround(FloatOf(rs[D3DRS_DEPTHBIAS]) * (depth16 ? 65535.0 : 16777215.0)));
        s->slopeBias = FloatOf(rs[D3DRS_SLOPESCALEDEPTHBIAS]);

        // The primitive types that reach this point have the same numbers in both versions.
        // Triangle fans, which Direct3D 11 lacks, were turned away in DrawWith.
        s->topology = type;
        // Stages the caps deny: a draw that needs one is refused by name,
        // never drawn without it. Fog needs nothing: with shader model 3
        // programs the pixel program blends its own fog and the fog states
        // do nothing. A point's size is clamped to the caps' 1.
        const char* unrun = nullptr;
        // An alpha test whose function is ALWAYS rejects no pixel, so leaving it out changes
        // nothing and the draw may go on.
        if (rs[D3DRS_ALPHATESTENABLE] != 0 && rs[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS)
            unrun = "an alpha test (D3DRS_ALPHATESTENABLE)";
        else if (rs[D3DRS_CLIPPLANEENABLE] != 0)
            unrun = "user clip planes (D3DRS_CLIPPLANEENABLE)";
        else if (type == D3DPT_POINTLIST && rs[D3DRS_POINTSPRITEENABLE] != 0)
            unrun = "point sprites (D3DRS_POINTSPRITEENABLE)";
        if (unrun != nullptr)
        {
            Log("a draw with %s, which this device does not run", unrun);
            return false;
        }
        ShaderRecord* vs = GetShaderRecord(m_VertexShader);
        ShaderRecord* ps = GetShaderRecord(m_PixelShader);
        // Both programs are required, even for a draw that writes depth alone, since there is no
        // fixed-function stage to stand in for either.
        if (vs == nullptr || ps == nullptr)
        {
            Log("a draw without a vertex and a pixel program (no fixed-function pipeline)");
            return false;
        }
        DeclarationRecord* declaration = GetDeclaration(m_Declaration);
        if (declaration != nullptr)
            s->elements = declaration->layer;
        for (UINT i = 0; i < 16; ++i)
        {
            BufferObject* buffer = GetBuffer(m_Streams[i].buffer);
            if (buffer != nullptr)
                s->streams[i] = {buffer->buffer, m_Streams[i].offset, m_Streams[i].stride};
        }
        // Samplers with a depth-format texture bound (not INTZ's or DF16's,
        // which read as depth) compare it with the address's z.
        uint32_t depthSamplers[2] = {0, 0}; // pixel, vertex
        for (UINT slot = 0; slot < 20; ++slot)
        {
            TextureBase* texture = GetTextureBase(m_Textures[slot]);
            if (texture == nullptr || texture->store->image == nullptr)
                continue;
            const D3DFORMAT format = texture->store->format;
            // The bit is the sampler's number within its own stage: slot 18 is vertex sampler 2
            // and sets bit 2 of the second word. These words choose the program variants and the
            // comparison samplers further down, and the two must agree.
            if (format == D3DFMT_D16 || format == D3DFMT_D24X8 || format == D3DFMT_D24S8)
                depthSamplers[slot < 16 ? 0 : 1] |= 1u << (slot < 16 ? slot : slot - 16);
            d3d9_gpu::TextureBinding& b = slot < 16 ? s->psTextures[slot] : s->vsTextures[slot - 16];
            const DWORD* ss = m_Samplers[slot];
            b.image = texture->store->image;
            b.srgb = ss[D3DSAMP_SRGBTEXTURE] != 0;
            b.sampler.filter = SamplerFilter(ss[D3DSAMP_MINFILTER], ss[D3DSAMP_MAGFILTER], ss[D3DSAMP_MIPFILTER]);
            // Addressing modes 1 to 5 mean the same in both versions; other values fall back to 1,
            // which is wrap.
            b.sampler.addressU = ss[D3DSAMP_ADDRESSU] >= 1 && ss[D3DSAMP_ADDRESSU] <= 5 ? ss[D3DSAMP_ADDRESSU] : 1;
            b.sampler.addressV = ss[D3DSAMP_ADDRESSV] >= 1 && ss[D3DSAMP_ADDRESSV] <= 5 ? ss[D3DSAMP_ADDRESSV] : 1;
            b.sampler.addressW = ss[D3DSAMP_ADDRESSW] >= 1 && ss[D3DSAMP_ADDRESSW] <= 5 ? ss[D3DSAMP_ADDRESSW] : 1;
            // Kept within 1 to 16, the range Direct3D 11 accepts.
            b.sampler.maxAnisotropy = std::min<DWORD>(16, std::max<DWORD>(1, ss[D3DSAMP_MAXANISOTROPY]));
            b.sampler.lodBias = FloatOf(ss[D3DSAMP_MIPMAPLODBIAS]);
            ColorFloats(ss[D3DSAMP_BORDERCOLOR], b.sampler.border);
            // Without a mip filter only the top level (of MAXMIPLEVEL) is sampled.
            b.sampler.minLod = float(ss[D3DSAMP_MAXMIPLEVEL]);
        }
        std::string error;
        // Whether a sampler compares is part of the program in Direct3D 11, so each program is
        // fetched in the form that suits the depth textures now bound. The pixel program is not
        // tried when the vertex one fails, so the error text belongs to the one that is logged.
        s->vs = ShaderForDepthSamplers(*m_Core, *vs, depthSamplers[1], &error);
        s->ps = s->vs != nullptr ? ShaderForDepthSamplers(*m_Core, *ps, depthSamplers[0], &error) : nullptr;
        if (s->vs == nullptr || s->ps == nullptr)
        {
            Log("the %s program comparing depth textures is not made: %s", s->vs == nullptr ? "vertex" : "pixel",
                error.c_str());
            return false;
        }
        // The comparison is switched on only where a depth texture is bound, the program was
        // translated and it uses that sampler as a 2D one. A comparing sampler must meet a
        // comparing instruction, so this follows the programs chosen above.
        for (UINT i = 0; i < 16; ++i)
            s->psTextures[i].sampler.compare = ps->translated && (depthSamplers[0] & ps->twoDSamplers & (1u << i));
        for (UINT i = 0; i < 4; ++i)
            s->vsTextures[i].sampler.compare = vs->translated && (depthSamplers[1] & vs->twoDSamplers & (1u << i));
        // The state points at the device's own constant files and does not copy them. The flags
        // tell the layer whether they differ from those of the last issued draw.
        s->vsConstants = &m_VsConstants;
        s->psConstants = &m_PsConstants;
        s->vsConstantsChanged = m_VsChanged;
        s->psConstantsChanged = m_PsChanged;
        return true;
    }

    static HRESULT SetFloats(d3d9_gpu::ConstantFiles& files, bool& changed, UINT start, const float* data, UINT count)
    {
        // Written as a subtraction because start + count could wrap. From register 250, 6
        // registers are accepted and 7 refused.
        if (data == nullptr || start >= 256 || count > 256 - start)
            return Refuse("float constants past register 255");
        // A register is four floats, 16 bytes. The values stay in memory, and the flag makes the
        // next issued draw pass them on.
        std::memcpy(files.floats[start], data, size_t(count) * 16);
        changed = true;
        return D3D_OK;
    }
    static HRESULT GetFloats(const d3d9_gpu::ConstantFiles& files, UINT start, float* data, UINT count)
    {
        if (data == nullptr || start >= 256 || count > 256 - start)
            return D3DERR_INVALIDCALL;
        std::memcpy(data, files.floats[start], size_t(count) * 16);
        return D3D_OK;
    }
    // Works like SetFloats on the 16 integer registers, each made of four ints.
    static HRESULT SetInts(d3d9_gpu::ConstantFiles& files, bool& changed, UINT start, const int* data, UINT count)
    {
        if (data == nullptr || start >= 16 || count > 16 - start)
            return Refuse("integer constants past register 15");
        std::memcpy(files.ints[start], data, size_t(count) * 16);
        changed = true;
        return D3D_OK;
    }
    static HRESULT GetInts(const d3d9_gpu::ConstantFiles& files, UINT start, int* data, UINT count)
    {
        if (data == nullptr || start >= 16 || count > 16 - start)
            return D3DERR_INVALIDCALL;
        std::memcpy(data, files.ints[start], size_t(count) * 16);
        return D3D_OK;
    }
    static HRESULT SetBools(d3d9_gpu::ConstantFiles& files, bool& changed, UINT start, const BOOL* data, UINT count)
    {
        if (data == nullptr || start >= 16 || count > 16 - start)
            return Refuse("boolean constants past register 15");
        // A boolean register takes a single value, kept in its first component as exactly 1 or 0.
        // A value of 5 therefore reads back as TRUE.
        for (UINT i = 0; i < count; ++i)
            files.bools[start + i][0] = data[i] != 0 ? 1u : 0u;
        changed = true;
        return D3D_OK;
    }
    static HRESULT GetBools(const d3d9_gpu::ConstantFiles& files, UINT start, BOOL* data, UINT count)
    {
        if (data == nullptr || start >= 16 || count > 16 - start)
            return D3DERR_INVALIDCALL;
        for (UINT i = 0; i < count; ++i)
            data[i] = files.bools[start + i][0] != 0 ? TRUE : FALSE;
        return D3D_OK;
    }

    // Fills in missing presentation parameters and then validates them. It changes its argument
    // even when it refuses, so callers hand it a copy.
    HRESULT Check(D3DPRESENT_PARAMETERS* p)
    {
        if (p->BackBufferWidth == 0 || p->BackBufferHeight == 0)
        {
            RECT client{0, 0, 0, 0};
            // Only a size given as 0 is taken from the window: 800 by 0 in a 1024 by 600 client
            // area gives 800 by 600. Without a window, or with an empty client area, the rectangle
            // stays or is empty and the size becomes 1, as a zero-sized buffer cannot be made.
            if (p->hDeviceWindow != nullptr)
                GetClientRect(p->hDeviceWindow, &client);
            if (p->BackBufferWidth == 0)
                p->BackBufferWidth = UINT(std::max(1, int(client.right - client.left)));
            if (p->BackBufferHeight == 0)
                p->BackBufferHeight = UINT(std::max(1, int(client.bottom - client.top)));
        }
        if (p->BackBufferFormat == D3DFMT_UNKNOWN)
            p->BackBufferFormat = D3DFMT_X8R8G8B8;
        if (p->BackBufferCount == 0)
            p->BackBufferCount = 1;
        FormatFacts facts;
        // The size limit of 16384 is the largest 2D texture of Direct3D 11. Depth formats are
        // refused for a back buffer.
        if (p->BackBufferCount > 3 || p->SwapEffect < D3DSWAPEFFECT_DISCARD || p->SwapEffect > D3DSWAPEFFECT_COPY ||
            p->MultiSampleType > 16 || !GetFormatFacts(p->BackBufferFormat, &facts) || facts.depth ||
            p->BackBufferWidth > 16384 || p->BackBufferHeight > 16384)
            return Refuse("these presentation parameters");
        if (p->EnableAutoDepthStencil && (!GetFormatFacts(p->AutoDepthStencilFormat, &facts) || !facts.depth))
            return Refuse("this automatic depth format");
        return D3D_OK;
    }
    // Makes the implicit swap chain and, if asked, the automatic depth surface, and binds both. It
    // expects an empty m_Chains and states fresh from ResetState. The filled-in parameters reach
    // the caller only on success.
    HRESULT MakeImplicit(D3DPRESENT_PARAMETERS* params)
    {
        D3DPRESENT_PARAMETERS p = *params;
        HRESULT hr = Check(&p);
        if (FAILED(hr))
            return hr;
        auto* chain = new SwapChain(m_Core, p, true);
        hr = chain->Make();
        if (FAILED(hr))
        {
            chain->Release();
            return hr;
        }
        chain->device = this;
        // From here on the list owns the chain. If the depth surface then fails, nothing has to be
        // undone here, since the destructor or the next Reset releases the chain.
        m_Chains.push_back(chain);
        if (p.EnableAutoDepthStencil)
        {
            Surface* depth = nullptr;
            hr = MakeSurface(m_Core, p.BackBufferWidth, p.BackBufferHeight, p.AutoDepthStencilFormat, D3DPOOL_DEFAULT,
                             D3DUSAGE_DEPTHSTENCIL, p.MultiSampleType > 1 ? p.MultiSampleType : 1, false, true, &depth);
            if (FAILED(hr))
                return hr;
            // m_AutoDepth takes over the reference from the creation, and the binding on the next
            // line adds its own. These are the two references Reset expects to find.
            m_AutoDepth = depth;
            Hold<IDirect3DSurface9>(m_Depth, depth);
        }
        Hold<IDirect3DSurface9>(m_Targets[0], chain->backBuffer);
        m_Viewport = {0, 0, p.BackBufferWidth, p.BackBufferHeight, 0.0f, 1.0f};
        m_Scissor = {0, 0, LONG(p.BackBufferWidth), LONG(p.BackBufferHeight)};
        // The default of this state depends on whether there is an automatic depth surface, so it
        // is set here and not in ResetState.
        m_RenderStates[D3DRS_ZENABLE] = p.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
        *params = p;
        return D3D_OK;
    }
    // Unbinds everything (releasing what the bindings held).
    void ReleaseState()
    {
        // Taken by reference so that Hold empties the slot itself and not a copy of the pointer.
        for (IDirect3DSurface9*& t : m_Targets)
            Hold<IDirect3DSurface9>(t, nullptr);
        Hold<IDirect3DSurface9>(m_Depth, nullptr);
        for (IDirect3DBaseTexture9*& t : m_Textures)
            Hold<IDirect3DBaseTexture9>(t, nullptr);
        for (StreamBinding& s : m_Streams)
            Hold<IDirect3DVertexBuffer9>(s.buffer, nullptr);
        Hold<IDirect3DIndexBuffer9>(m_Indices, nullptr);
        Hold<IDirect3DVertexDeclaration9>(m_Declaration, nullptr);
        Hold<IDirect3DVertexShader9>(m_VertexShader, nullptr);
        Hold<IDirect3DPixelShader9>(m_PixelShader, nullptr);
    }
    // The documented defaults of every state.
    void ResetState()
    {
        // States not named below start at 0, which turns off blending, the alpha, stencil and
        // scissor tests, and sRGB writing. Bindings, viewport and scissor rectangle are not
        // touched here.
        std::memset(m_RenderStates, 0, sizeof(m_RenderStates));
        DWORD* rs = m_RenderStates;
        rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
        rs[D3DRS_ZWRITEENABLE] = TRUE;
        rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
        rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
        rs[D3DRS_CULLMODE] = D3DCULL_CCW;
        rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
        rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
        rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
        rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
        rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
        rs[D3DRS_CCW_STENCILFAIL] = rs[D3DRS_CCW_STENCILZFAIL] = rs[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
        rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
        rs[D3DRS_LIGHTING] = TRUE;
        // Stored as float bits, because the state is defined as a float carried in a DWORD.
        rs[D3DRS_POINTSIZE] = BitsOf(1.0f);
        rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
        rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
        rs[D3DRS_COLORWRITEENABLE] = rs[D3DRS_COLORWRITEENABLE1] = rs[D3DRS_COLORWRITEENABLE2] =
            rs[D3DRS_COLORWRITEENABLE3] = 0xF;
        rs[D3DRS_BLENDOP] = rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
        rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
        rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
        rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFFu;
        for (DWORD* s : m_Samplers)
        {
            // The size is written out because the row is a pointer here and sizeof would give the
            // pointer's size. The 14 must match the second dimension of m_Samplers.
            std::memset(s, 0, sizeof(DWORD) * 14);
            s[D3DSAMP_ADDRESSU] = s[D3DSAMP_ADDRESSV] = s[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
            s[D3DSAMP_MAGFILTER] = s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
            s[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
            s[D3DSAMP_MAXANISOTROPY] = 1;
        }
        std::memset(m_StageStates, 0, sizeof(m_StageStates));
        std::memset(&m_VsConstants, 0, sizeof(m_VsConstants));
        std::memset(&m_PsConstants, 0, sizeof(m_PsConstants));
        // The constants were just zeroed in memory, so they are marked as changed; otherwise the
        // next draw could run with the values from before.
        m_VsChanged = m_PsChanged = true;
        m_Transforms.clear();
        m_InScene = false;
    }

    // Starts at 1, the reference that CreateD3D9Device hands to its caller.
    std::atomic<ULONG> m_Refs{1};
    std::shared_ptr<Core> m_Core;
    D3DDEVICE_CREATION_PARAMETERS m_Creation;
    // Holds the implicit chain, with a reference to it. Chains from CreateAdditionalSwapChain
    // belong to their callers and are not listed.
    std::vector<SwapChain*> m_Chains;
    // The device's own reference to the automatic depth surface, separate from the binding in
    // m_Depth, so that the surface survives being unbound.
    IDirect3DSurface9* m_AutoDepth = nullptr;
    Loss m_Loss = Loss::None;
    bool m_InScene = false;
    DWORD m_RenderStates[kD3D9RenderStateCount];
    // Rows are the slots of SamplerSlot (0 to 15 pixel, 16 to 19 vertex) and columns the sampler
    // state types. m_Textures uses the same slots.
    DWORD m_Samplers[20][14];
    DWORD m_StageStates[8][33];
    std::map<UINT, D3DMATRIX> m_Transforms;
    // Raw pointers, each carrying a reference while set. This and the other bindings below must be
    // changed through Hold, or the reference counts that Reset checks go wrong.
    IDirect3DSurface9* m_Targets[4] = {};
    IDirect3DSurface9* m_Depth = nullptr;
    IDirect3DBaseTexture9* m_Textures[20] = {};
    StreamBinding m_Streams[16];
    IDirect3DIndexBuffer9* m_Indices = nullptr;
    IDirect3DVertexDeclaration9* m_Declaration = nullptr;
    IDirect3DVertexShader9* m_VertexShader = nullptr;
    IDirect3DPixelShader9* m_PixelShader = nullptr;
    D3DVIEWPORT9 m_Viewport{};
    RECT m_Scissor{0, 0, 0, 0};
    d3d9_gpu::ConstantFiles m_VsConstants;
    d3d9_gpu::ConstantFiles m_PsConstants;
    // Tell a draw whether the constant files changed since the last issued one. They start as true
    // because nothing has been passed on yet.
    bool m_VsChanged = true, m_PsChanged = true;
};
} // namespace

// Gives code that knows only the interface a way to Device, which is local to this file, so that a
// chain's present obeys the same loss, script and scene rules. The cast is unchecked: the device
// must be one made by CreateD3D9Device.
HRESULT d3d9_device::PresentOnDevice(IDirect3DDevice9* device, SwapChain* chain, HWND window)
{
    return static_cast<Device*>(device)->PresentChain(chain, window);
}

// Makes the core with its graphics layer, then the device on top of it, then the implicit swap
// chain through Init. The output pointer is null until all three have succeeded. Hardware and
// reference device types get the same device.
HRESULT CreateD3D9Device(IDirect3D9* owner, bool adapterKnown, UINT deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device)
{
    if (device == nullptr)
        return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (!adapterKnown || params == nullptr || (deviceType != D3DDEVTYPE_HAL && deviceType != D3DDEVTYPE_REF))
    {
        Log("CreateDevice with an unknown adapter, device type %u or no parameters", deviceType);
        return D3DERR_INVALIDCALL;
    }
    ScriptFromEnvironment();
    auto core = std::make_shared<Core>();
    std::string error;
    core->gpu = d3d9_gpu::Gpu::Create(&error);
    if (core->gpu == nullptr)
    {
        Log("CreateDevice: %s", error.c_str());
        return D3DERR_NOTAVAILABLE;
    }
    // Must happen before Init, where Check measures this window when a back buffer size is
    // missing. It is written into the caller's structure and remains there even if a later step
    // fails.
    if (params->hDeviceWindow == nullptr)
        params->hDeviceWindow = focusWindow;
    const D3DDEVICE_CREATION_PARAMETERS creation{0, deviceType, focusWindow, behaviorFlags};
    (void)owner;
    auto* made = new Device(core, creation);
    const HRESULT hr = made->Init(params);
    if (FAILED(hr))
    {
        // Drops the only reference, so the destructor runs and cleans up whatever part of Init had
        // been done.
        made->Release();
        return hr;
    }
    *device = made;
    return D3D_OK;
}
