#pragma once
// The pipeline calls (D3D11PipelineApi) over a device and its immediate
// context of the Direct3D 11 layer. Holds a reference on both; logic-op
// blend states fail (E_NOINTERFACE) on a device without ID3D11Device1.
// Device thread only.

#include "Compat/D3D11/D3D11.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11PipelineApi.h"

#include <memory>

std::unique_ptr<D3D11PipelineApi> CreateD3D11PipelineApi(ID3D11Device* device, ID3D11DeviceContext* context);
