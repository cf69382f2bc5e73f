#pragma once
// A Direct3D 12 input layout: the input elements for each vertex
// declaration variant (the bone count of GPU skinning).

#include "Compat/D3D12/D3D12.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <cstdint>

class D3D12VertexDeclaration : public VertexDeclaration
{
public:
    // The elements of `variant`; a count of 0 for none.
    virtual void GetInputElements(uint32_t variant, const D3D12_INPUT_ELEMENT_DESC** elements,
                                  uint32_t* count) const = 0;
};
