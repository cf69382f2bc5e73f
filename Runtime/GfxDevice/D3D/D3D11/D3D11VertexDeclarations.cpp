/*
 * Turns a channel layout into Direct3D input elements once, then pairs them with a vertex shader's
 * input signature to create input layouts on demand. The cache builds declarations through its
 * create hook and interns signatures, so equal ones share an address, and that address is half of
 * a declaration's layout key. Signatures must therefore outlive the declarations whose maps point
 * at them. Skinned requests append bone elements read from slot 1.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11VertexDeclarations.h"

#include "Runtime/GfxDevice/DXBCContainer.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <cstdio>
#include <cstring>

namespace
{
struct ElementTemplate
{
    const char* semantic;
    uint32_t index;
    uint32_t format;
};
// Indexed by shader channel, so the row order must follow the channel numbering. Channels 3 to 6
// share one semantic name and differ by index 0 to 3.
const ElementTemplate kTemplates[kShaderChannelCount] = {
    {"POSITION", 0, d3d11pipe::kFormatR32G32B32Float}, {"NORMAL", 0, d3d11pipe::kFormatR32G32B32Float},
    {"COLOR", 0, d3d11pipe::kFormatR8G8B8A8Unorm},     {"TEXCOORD", 0, d3d11pipe::kFormatR32G32Float},
    {"TEXCOORD", 1, d3d11pipe::kFormatR32G32Float},    {"TEXCOORD", 2, d3d11pipe::kFormatR32G32Float},
    {"TEXCOORD", 3, d3d11pipe::kFormatR32G32Float},    {"TANGENT", 0, d3d11pipe::kFormatR32G32B32A32Float},
};

} // namespace

uint32_t D3D11ChannelElementFormat(int format, int dimension)
{
    switch (format)
    {
    case 0:
    {
        const uint32_t f[4] = {d3d11pipe::kFormatR32Float, d3d11pipe::kFormatR32G32Float,
                               d3d11pipe::kFormatR32G32B32Float, d3d11pipe::kFormatR32G32B32A32Float};
        // Dimension 3 picks f[2], the three-float format; 0 or 5 gives unknown instead of reading
        // outside the array.
        return dimension >= 1 && dimension <= 4 ? f[dimension - 1] : d3d11pipe::kFormatUnknown;
    }
    // Halves are mapped in pairs or fours; dimension 1 or 3 gives unknown.
    case 1:
        return dimension == 2   ? d3d11pipe::kFormatR16G16Float
               : dimension == 4 ? d3d11pipe::kFormatR16G16B16A16Float
                                : d3d11pipe::kFormatUnknown;
    // Byte formats ignore the dimension: the element is four bytes wide even for dimension 1.
    case 2:
        return d3d11pipe::kFormatR8G8B8A8Unorm;
    case 3:
        return d3d11pipe::kFormatR8G8B8A8Snorm;
    default:
        return d3d11pipe::kFormatUnknown;
    }
}

VertexDeclarationD3D11::VertexDeclarationD3D11(D3D11PipelineApi& api, const ChannelLayout& layout) : m_Api(api)
{
    m_Elements.resize(kShaderChannelCount);
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        D3D11InputElement& e = m_Elements[c];
        e.semanticName = kTemplates[c].semantic;
        e.semanticIndex = kTemplates[c].index;
        const ChannelInfo& channel = layout.channels[c];
        // An absent channel still gets an element, because Direct3D refuses a layout that lacks a
        // semantic the shader's signature reads. Slot and offset keep the element's defaults.
        if (channel.dimension == 0)
        {
            e.format = d3d11pipe::kFormatR8G8B8A8Unorm;
            continue;
        }
        e.inputSlot = channel.stream;
        e.alignedByteOffset = channel.offset;
        e.format = D3D11ChannelElementFormat(channel.format, channel.dimension);
    }
}

VertexDeclarationD3D11::~VertexDeclarationD3D11()
{
    for (auto& entry : m_InputLayouts)
        m_Api.Release(entry.second);
}

D3D11Object* VertexDeclarationD3D11::GetInputLayout(const InputSignatureD3D11* signature, bool skinned, int skinKind)
{
    if (!signature)
        return nullptr;
    // Unskinned requests fold the kind to 0, so (false, 4) and (false, 0) find the same layout.
    const std::pair<const InputSignatureD3D11*, int> key(signature, skinned ? skinKind : 0);
    auto found = m_InputLayouts.find(key);
    if (found != m_InputLayouts.end())
        return found->second;

    // The two extra places hold the largest bone addition, a weight and an index element, for ten
    // in all.
    D3D11InputElement elements[kShaderChannelCount + 2];
    uint32_t count = kShaderChannelCount;
    // A bytewise copy is enough: the semantic names are pointers to string literals, which outlive
    // the elements.
    std::memcpy(static_cast<void*>(elements), m_Elements.data(), sizeof(D3D11InputElement) * kShaderChannelCount);
    if (skinned)
    {
        D3D11InputElement weight, index;
        weight.semanticName = "BLENDWEIGHT";
        index.semanticName = "BLENDINDICES";
        weight.inputSlot = index.inputSlot = 1;
        if (skinKind == 2 || skinKind == 4)
        {
            weight.format = skinKind == 2 ? d3d11pipe::kFormatR32G32Float : d3d11pipe::kFormatR32G32B32A32Float;
            index.format = skinKind == 2 ? d3d11pipe::kFormatR32G32Sint : d3d11pipe::kFormatR32G32B32A32Sint;
            // The indices follow the weights in the same vertex: two floats take 8 bytes, four
            // take 16.
            index.alignedByteOffset = skinKind == 2 ? 8 : 16;
            elements[count++] = weight;
            elements[count++] = index;
        }
        else
        {
            D3D11InputElement bone;
            bone.semanticName = "BONEINDEX";
            bone.inputSlot = 1;
            bone.format = d3d11pipe::kFormatR32Sint;
            elements[count++] = bone;
        }
    }
    D3D11Object* layout = nullptr;
    const int32_t hr =
        m_Api.CreateInputLayout(elements, count, signature->bytes.data(), signature->bytes.size(), &layout);
    if (hr < 0 || !layout)
    {
        printf_console("d3d11: failed to create input layout [0x%X]\n", unsigned(hr));
        return nullptr;
    }
    char name[48];
    std::snprintf(name, sizeof(name), "InputLayout-%d", int(count));
    m_Api.SetDebugName(layout, name);
    m_InputLayouts[key] = layout;
    return layout;
}

VertexDeclarationCacheD3D11::~VertexDeclarationCacheD3D11()
{
    // Clear runs here because a base destructor could no longer reach this class's
    // DestroyVertexDeclaration. The signatures go second, as the declarations' layout keys point
    // into that set.
    Clear();
    m_InputSignatures.clear();
}

VertexDeclaration* VertexDeclarationCacheD3D11::CreateVertexDeclaration(const ChannelLayout& layout)
{
    return new VertexDeclarationD3D11(m_Api, layout);
}

void VertexDeclarationCacheD3D11::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    delete declaration;
}

const InputSignatureD3D11* VertexDeclarationCacheD3D11::InternInputSignature(const void* bytecode, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(bytecode);
    const DXBCChunkHeader* chunk = FindDXBCChunk(bytes, size, DXBCTag('I', 'S', 'G', 'N'));
    if (chunk == nullptr)
        chunk = FindDXBCChunk(bytes, size, DXBCTag('I', 'S', 'G', '1'));
    if (chunk == nullptr)
        return nullptr;
    // A container of the signature chunk alone, with its checksum.
    InputSignatureD3D11 signature;
    // The size covers a 32-byte header, one 4-byte offset, the 8-byte chunk header and the
    // payload: 12 payload bytes give 56.
    signature.bytes.resize(DXBCContainerSizeOf(&chunk, 1));
    if (!BuildDXBCContainer(&chunk, 1, signature.bytes.data(), signature.bytes.size()))
        return nullptr;
    // An equal signature already in the set is returned in place of the new one. Set nodes do not
    // move, so the address holds through later insertions.
    return &*m_InputSignatures.insert(std::move(signature)).first;
}

D3D11Object* VertexDeclarationCacheD3D11::GetSkinningInputLayout(uint32_t channelMask, const void* bytecode,
                                                                 size_t size, bool skinned, int skinKind)
{
    ChannelLayout layout;
    // Zeroing gives channels that the mask leaves out dimension 0, which the declaration treats as
    // absent.
    std::memset(&layout, 0, sizeof(layout));
    LayoutChannelsInOneStream(channelMask, VertexChannelsLayout::Default(), layout.channels);
    VertexDeclarationD3D11* declaration = static_cast<VertexDeclarationD3D11*>(GetVertexDeclaration(layout));
    if (!declaration)
        return nullptr;
    // Bytecode without a signature interns to null, and GetInputLayout passes that null on to the
    // caller.
    return declaration->GetInputLayout(InternInputSignature(bytecode, size), skinned, skinKind);
}
