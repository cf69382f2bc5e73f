#pragma once
// The window's Direct3D 11 swap chain of the back-end and what stands for
// its back buffer: the swap chain (the layer's, over the window stand-in's
// X11 window, at the window's size), its sync interval and sample count,
// the back buffer's render views (key 0 in the swap-chain format, key 8
// always linear), its shader-resource view and the depth buffer at its
// size, and the frame queue that bounds how far the processor runs ahead.
// When the engine renders at another size than the window's, the back
// buffer is an intermediate of the render size (multisampled as asked, the
// swap chain then single-sampled) that the frame's present resolves (into
// the scale surface) and draws into the letterbox rectangle of the
// black-cleared swap-chain buffer. Module-level state over the device of
// D3D11Initialize.h. The thread that owns the device.

#include "Compat/D3D11/D3D11SwapChain.h"

#include <cstdint>
#include <deque>

class D3D11BlitHost;

struct D3D11SwapChainRequest
{
    int width = 0, height = 0;             // the window's (swap chain's) size
    int renderWidth = 0, renderHeight = 0; // the size the engine renders at
    int refreshRate = 0;
    bool fullscreen = false;
    bool stereo = false;
    bool linear = false; // the active colour space: sRGB buffers
    int syncInterval = 0;
    int samples = 1; // the anti-aliasing asked for (the caller resolves -1)
};

// The samples a back buffer gets: lowered until bit `samples` of the mask
// (bit n: n samples supported) is set, at least 1.
int ChooseD3D11SwapChainSamples(int requested, uint32_t sampleCountMask);
// Bit n set when the device has n-sample render targets of `format` (bit 1
// always).
uint32_t GetD3D11SampleCountMask(ID3D11Device* device, DXGI_FORMAT format);

// Creates the swap chain (first call, or when the sample count changes) or
// resets it in place (same sample count: a new sync interval, full-screen
// flag or size keeps the chain), then rebuilds the back-buffer views and
// depth buffer. The outputs are set to 4, 4, 4 and 0 (any may be null).
// False, with a console line, when the device is missing or removed, stereo
// is asked for (this DXGI has no stereo swap chains), or the creation,
// full-screen change or buffer resize fails; a chain whose reset failed is
// released.
bool SetupD3D11SwapChainOnX11(void* display, unsigned long window, const D3D11SwapChainRequest& request,
                              int* colorBytes, int* frontBytes, int* depthBytes, int* outSamples);
// The buffers at a new size, the sample count kept. False without a swap
// chain or when the resize fails (the chain is then released).
bool ResizeD3D11SwapChain(int width, int height);
// Where the present draws an intermediate: x, y from the window's top-left.
struct D3D11PresentRect
{
    int x = 0, y = 0;
    int width = 0, height = 0;
};
// The render size fitted into the window with its aspect ratio kept and
// centred, as the screen manager computes its view rectangle (the whole
// window for equal ratios or sizes of 0).
D3D11PresentRect ComputeD3D11LetterboxRect(int windowWidth, int windowHeight, int renderWidth, int renderHeight);
// With an intermediate back buffer: the back buffer (resolved into the
// scale surface when multisampled) drawn bilinearly with the internal blit
// into `letterbox` of the swap-chain buffer (a rectangle of size 0:
// ComputeD3D11LetterboxRect of the window and render sizes, as the screen
// manager computes its view rectangle), the back buffer bound again and the
// viewport put back. False when there is no intermediate or the blit drew
// nothing.
bool DrawD3D11IntermediateIntoSwapChain(const D3D11PresentRect& letterbox, D3D11BlitHost* host);
// The frame's end: the draw above when `drawIntermediate`, then
// PresentD3D11SwapChain.
bool PresentD3D11Frame(bool drawIntermediate, const D3D11PresentRect& letterbox, bool paced, int maxQueuedFrames,
                       D3D11BlitHost* host);
// Present with the sync interval (0 when `paced`), then, unless paced, the
// frame queue's push with `maxQueuedFrames`. False without a swap chain or
// when the present fails; a removed device leaves the state invalid.
bool PresentD3D11SwapChain(bool paced, int maxQueuedFrames);
// False once a present or resize saw the device removed, or without a chain.
bool IsD3D11SwapChainStateValid();
// Releases the views, depth buffer, swap chain and queued frames.
void ReleaseD3D11SwapChain();

ID3D11LayerSwapChain* GetD3D11SwapChain();
int GetD3D11SyncInterval();
int GetD3D11SwapChainSampleCount();
int GetD3D11EyeCount();
DXGI_FORMAT GetD3D11SwapChainFormat();
// What the engine renders into: the swap-chain buffer, or the intermediate.
ID3D11Texture2D* GetD3D11BackBufferTexture();
// The swap chain's own buffer; the single-sample scale surface (null unless
// the intermediate is multisampled).
ID3D11Texture2D* GetD3D11SwapChainBufferTexture();
ID3D11Texture2D* GetD3D11ScaleTexture();
bool IsD3D11BackBufferIntermediate();
bool IsD3D11BackBufferScaled();
// Key 0: the swap-chain format; key 8: always R8G8B8A8_UNORM (null for an
// sRGB swap-chain buffer rendered into directly, whose typed texture has no
// linear view). Null otherwise.
ID3D11RenderTargetView* GetD3D11BackBufferView(int key);
ID3D11ShaderResourceView* GetD3D11BackBufferShaderView();
ID3D11DepthStencilView* GetD3D11BackBufferDepthView();
// Binds the back buffer's view and depth as the render targets.
void RestoreD3D11BackBufferTargets();

// Event queries, one per presented frame; at most the maximum stay queued
// (the oldest is waited for: polled every 1 ms, at most 1000 times). A
// negative maximum issues no queries.
class D3D11FrameQueue
{
public:
    void PushFrame(ID3D11Device* device, ID3D11DeviceContext* context, int maxQueuedFrames);
    void WaitOldest(ID3D11DeviceContext* context);
    void ReleaseAll();
    size_t Size() const { return m_Queries.size(); }
    int IssuedCount() const { return m_Issued; }

private:
    std::deque<ID3D11Query*> m_Queries;
    int m_Issued = 0;
};
D3D11FrameQueue& GetD3D11FrameQueue();
