#pragma once
// Sampler states of the Direct3D 11 back-end: the description a sampler key
// gives on a device level. The cache and binding are the texture store's
// (D3D11TextureStore.h).

#include "Runtime/GfxDevice/D3D/D3D11/D3D11TextureStore.h"

// Filter, address modes, bias, anisotropy and comparison of a key; level is
// the device level (0 = 9.1 ... 5 = 11.0).
D3D11SamplerDesc MakeSamplerDescD3D11(const SamplerKeyD3D11& key, int level);
