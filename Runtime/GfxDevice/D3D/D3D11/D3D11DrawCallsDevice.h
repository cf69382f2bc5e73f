#pragma once
// The draw calls (d3d11draw::DrawCalls) over an immediate context of the
// Direct3D 11 layer; holds a reference on it. Buffers handed in are the
// context's ID3D11Buffer objects. Device thread only.

#include "Compat/D3D11/D3D11.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11DrawSetup.h"

#include <memory>

std::unique_ptr<d3d11draw::DrawCalls> CreateD3D11DrawCalls(ID3D11DeviceContext* context);
