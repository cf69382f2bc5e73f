/*
 * Turns a channel layout into Direct3D 12 input elements, once, when the layout object is built.
 * The constructor fills the eight plain elements from the template table and the channel layout,
 * copies them into three skinned arrays and appends the bone inputs to each. GetInputElements then
 * only picks an array and a count. The pointers it hands out lead into the object, so they last no
 * longer than it does.
 */
#include "Runtime/GfxDevice/D3D12/D3D12VertexDeclaration.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <cstring>

namespace
{
struct D3D12ChannelTemplate
{
    const char* semantic;
    UINT index;
    DXGI_FORMAT format;
};
// Indexed by channel number, so the order must match that of ChannelLayout's channels. The formats
// are only starting values: the constructor overwrites them for present and absent channels alike.
const D3D12ChannelTemplate kD3D12ChannelTemplates[D3D12InputLayout::kChannels] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT}, {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT},
    {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM},     {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT},
    {"TEXCOORD", 1, DXGI_FORMAT_R32G32_FLOAT},    {"TEXCOORD", 2, DXGI_FORMAT_R32G32_FLOAT},
    {"TEXCOORD", 3, DXGI_FORMAT_R32G32_FLOAT},    {"TANGENT", 0, DXGI_FORMAT_R32G32B32A32_FLOAT},
};

// Skinning data is per vertex and comes from slot 1, apart from any channel stream bound
// elsewhere.
D3D12_INPUT_ELEMENT_DESC SkinningInput(const char* semantic, DXGI_FORMAT format, UINT offset)
{
    return {semantic, 0, format, 1, offset, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0};
}
} // namespace

// Formats 0 and 1 choose by dimension, and format 1 takes only 2 or 4. Formats 2 and 3 are four
// bytes whatever the dimension says.
DXGI_FORMAT D3D12ChannelFormat(uint32_t format, uint32_t dimension)
{
    if (format == 0 && dimension >= 1 && dimension <= 4)
    {
        static const DXGI_FORMAT kFloats[4] = {DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32G32_FLOAT,
                                               DXGI_FORMAT_R32G32B32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT};
        return kFloats[dimension - 1];
    }
    if (format == 1 && dimension == 2)
        return DXGI_FORMAT_R16G16_FLOAT;
    if (format == 1 && dimension == 4)
        return DXGI_FORMAT_R16G16B16A16_FLOAT;
    if (format == 2)
        return DXGI_FORMAT_R8G8B8A8_UNORM;
    if (format == 3)
        return DXGI_FORMAT_R8G8B8A8_SNORM;
    DebugStringToFile("d3d12: no matching vertex declaration type!", 0, __FILE__, __LINE__, kLogModeError | 16);
    return DXGI_FORMAT_UNKNOWN;
}

D3D12InputLayout::D3D12InputLayout(const ChannelLayout& layout)
{
    for (uint32_t i = 0; i < kChannels; ++i)
    {
        const D3D12ChannelTemplate& t = kD3D12ChannelTemplates[i];
        const ChannelInfo& channel = layout.channels[i];
        D3D12_INPUT_ELEMENT_DESC& e = m_Elements[i];
        e = {t.semantic, t.index, t.format, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0};
        if (channel.IsValid())
        {
            e.InputSlot = channel.stream;
            e.AlignedByteOffset = channel.offset;
            e.Format = D3D12ChannelFormat(channel.format, channel.dimension);
        }
        else
        {
            // An absent channel keeps its semantic, so a shader that declares it still finds a
            // matching element. Slot and offset stay 0.
            e.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        }
    }
    // Must follow the loop, since it copies the finished channels. Each row has room for two more
    // elements, filled below.
    for (auto& skinned : m_Skinned)
        std::memcpy(skinned, m_Elements, sizeof(m_Elements));
    m_Skinned[0][kChannels] = SkinningInput("BONEINDEX", DXGI_FORMAT_R32_SINT, 0);
    m_Skinned[1][kChannels] = SkinningInput("BLENDWEIGHT", DXGI_FORMAT_R32G32_FLOAT, 0);
    // The offset skips the weights: two floats take 8 bytes here, four take 16 in the four-bone
    // row.
    m_Skinned[1][kChannels + 1] = SkinningInput("BLENDINDICES", DXGI_FORMAT_R32G32_SINT, 8);
    m_Skinned[2][kChannels] = SkinningInput("BLENDWEIGHT", DXGI_FORMAT_R32G32B32A32_FLOAT, 0);
    m_Skinned[2][kChannels + 1] = SkinningInput("BLENDINDICES", DXGI_FORMAT_R32G32B32A32_SINT, 16);
}

void D3D12InputLayout::GetInputElements(uint32_t variant, const D3D12_INPUT_ELEMENT_DESC** elements,
                                        uint32_t* count) const
{
    // The variant is a bone count, not an array index: 1, 2 and 4 map to rows 0, 1 and 2. A count
    // of 3 gets the plain elements.
    switch (variant)
    {
    case 1:
        *elements = m_Skinned[0];
        *count = kChannels + 1;
        return;
    case 2:
        *elements = m_Skinned[1];
        *count = kChannels + 2;
        return;
    case 4:
        *elements = m_Skinned[2];
        *count = kChannels + 2;
        return;
    default:
        // Any other kind has no skinning inputs.
        *elements = m_Elements;
        *count = kChannels;
        return;
    }
}
