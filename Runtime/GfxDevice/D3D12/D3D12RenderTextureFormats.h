#pragma once
// The DXGI formats of the engine's render-texture formats (0 to 21) and of
// its depth-buffer formats, as the Direct3D 11 back-end has them. Any thread.

#include "Compat/D3D12/D3D12.h"

// The format's view in its linear or sRGB form; DXGI_FORMAT_UNKNOWN for the
// formats the device never renders to (4, 5, 6, 7, 9, 21) and outside 0..21.
DXGI_FORMAT GetRenderTextureDXGIFormat(int format, bool sRGB);
// Depth mode 0 (none) or outside 0..2: DXGI_FORMAT_UNKNOWN; 1: D16_UNORM; 2:
// D24_UNORM_S8_UINT; their typeless forms when the depth is to be sampled.
DXGI_FORMAT GetDepthDXGIFormat(int depthMode, bool sampled);
// The format clear values and resolves of the render-texture format take;
// DXGI_FORMAT_UNKNOWN where the device never renders to it.
DXGI_FORMAT GetD3D12RenderTextureResolveFormat(int format);
