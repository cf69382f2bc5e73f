#pragma once
// The texture store's Direct3D 11 calls (D3D11ResourceApi) over a device and
// its immediate context of the Direct3D 11 layer. Holds a reference on both;
// the tiled-resource calls fail (E_NOINTERFACE) on a device without
// ID3D11Device2 and ID3D11DeviceContext2. Device thread only.

#include "Compat/D3D11/D3D11.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11TextureStore.h"

#include <memory>

std::unique_ptr<D3D11ResourceApi> CreateD3D11ResourceApi(ID3D11Device* device, ID3D11DeviceContext* context);

// The object behind a store pointer, and back.
inline ID3D11DeviceChild* AsD3D11Child(D3D11Object* object)
{
    return reinterpret_cast<ID3D11DeviceChild*>(object);
}
inline D3D11Object* AsD3D11Object(ID3D11DeviceChild* child)
{
    return reinterpret_cast<D3D11Object*>(child);
}
