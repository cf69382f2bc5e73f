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

// The input layout of one channel layout: the 8 channels in order, each
// present channel from its stream and offset, each absent one a colour
// read at offset 0 of its template's slot; with a skinning kind (1, 2 or 4
// bones) the skinning inputs of slot 1 follow.
class D3D12InputLayout : public D3D12VertexDeclaration
{
public:
    static constexpr uint32_t kChannels = 8;

    explicit D3D12InputLayout(const ChannelLayout& layout);
    void GetInputElements(uint32_t variant, const D3D12_INPUT_ELEMENT_DESC** elements, uint32_t* count) const override;

private:
    D3D12_INPUT_ELEMENT_DESC m_Elements[kChannels];
    // Kinds 1, 2 and 4: the channels, then one or two skinning inputs.
    D3D12_INPUT_ELEMENT_DESC m_Skinned[3][kChannels + 2];
};

// The DXGI format of a channel's format and dimension; 0, logged, for a
// combination no input reads.
DXGI_FORMAT D3D12ChannelFormat(uint32_t format, uint32_t dimension);
