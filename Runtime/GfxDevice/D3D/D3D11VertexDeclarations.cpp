/*
 * Turns a mesh's channel layout into Direct3D 11 input elements and pairs them with a shader's
 * input signature to make input layouts. The cache cuts the signature chunk out of the shader
 * bytecode, wraps it in a small container with its own checksum and keeps one copy of equal ones.
 * A declaration stores its layouts under the address of that copy and the kind of skinning, so the
 * copies must stay in place for as long as declarations use them.
 */
#include "Runtime/GfxDevice/D3D/D3D11VertexDeclarations.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/MD5.h"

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
// Indexed by shader channel, so the order must follow the channel numbering.
const ElementTemplate kTemplates[kShaderChannelCount] = {
    {"POSITION", 0, d3d11pipe::kFormatR32G32B32Float}, {"NORMAL", 0, d3d11pipe::kFormatR32G32B32Float},
    {"COLOR", 0, d3d11pipe::kFormatR8G8B8A8Unorm},     {"TEXCOORD", 0, d3d11pipe::kFormatR32G32Float},
    {"TEXCOORD", 1, d3d11pipe::kFormatR32G32Float},    {"TEXCOORD", 2, d3d11pipe::kFormatR32G32Float},
    {"TEXCOORD", 3, d3d11pipe::kFormatR32G32Float},    {"TANGENT", 0, d3d11pipe::kFormatR32G32B32A32Float},
};

uint32_t ReadU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void WriteU32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    std::memcpy(out.data() + at, &v, 4);
}

// Puts the first character in the lowest byte, so a little-endian read of the letters DXBC gives
// 0x43425844. The casts to uint8_t stop a negative char from filling the upper bits.
constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// The container checksum: MD5's rounds over the bytes after the first 20,
// the last block padded with the bit count first and (count / 4) | 1 last.
void ContainerChecksum(std::vector<uint8_t>& container)
{
    const uint8_t* data = container.data() + 20;
    const size_t length = container.size() - 20;
    const uint32_t bits = uint32_t(length * 8);
    const uint32_t bitsB = (bits >> 2) | 1;
    const size_t full = length - length % 64;
    const size_t left = length % 64;
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, data, full);
    uint8_t last[128] = {};
    size_t blocks = 1;
    // The bit count, the 0x80 marker and the closing word must fit around the remaining bytes in
    // one block of 64. A remainder of 55 just fits: data at 4 to 58, marker at 59, closing word at
    // 60. From 56 on a second block is needed, and the bit count moves to its start.
    if (left < 56)
    {
        std::memcpy(last, &bits, 4);
        std::memcpy(last + 4, data + full, left);
        last[4 + left] = 0x80;
        std::memcpy(last + 60, &bitsB, 4);
    }
    else
    {
        std::memcpy(last, data + full, left);
        last[left] = 0x80;
        std::memcpy(last + 64, &bits, 4);
        std::memcpy(last + 124, &bitsB, 4);
        blocks = 2;
    }
    MD5Update(&context, last, 64 * blocks);
    // Takes the raw state, because the usual MD5 finish would add its own padding.
    std::memcpy(container.data() + 4, context.state, 16);
}
} // namespace

// Format 0 is 32-bit float with 1 to 4 components; format 1 is half float with 2 or 4 only, so (0,
// 3) gives R32G32B32Float and (1, 3) unknown. Formats 2 and 3 are four normalized bytes whatever
// the dimension.
uint32_t D3D11ChannelElementFormat(int format, int dimension)
{
    switch (format)
    {
    case 0:
    {
        const uint32_t f[4] = {d3d11pipe::kFormatR32Float, d3d11pipe::kFormatR32G32Float,
                               d3d11pipe::kFormatR32G32B32Float, d3d11pipe::kFormatR32G32B32A32Float};
        return dimension >= 1 && dimension <= 4 ? f[dimension - 1] : d3d11pipe::kFormatUnknown;
    }
    case 1:
        return dimension == 2   ? d3d11pipe::kFormatR16G16Float
               : dimension == 4 ? d3d11pipe::kFormatR16G16B16A16Float
                                : d3d11pipe::kFormatUnknown;
    case 2:
        return d3d11pipe::kFormatR8G8B8A8Unorm;
    case 3:
        return d3d11pipe::kFormatR8G8B8A8Snorm;
    default:
        return d3d11pipe::kFormatUnknown;
    }
}

// Goes through the container's table of chunk offsets and answers the first chunk with the given
// code. The size includes the chunk's 8-byte header; the outputs are written only on success.
bool FindD3D11ContainerChunk(const uint8_t* container, size_t size, uint32_t fourCC, size_t* chunkStart,
                             size_t* chunkSize)
{
    if (!container || size < 32 || ReadU32(container) != FourCC('D', 'X', 'B', 'C'))
        return false;
    const uint32_t total = ReadU32(container + 24);
    if (total > size)
        return false;
    size = total;
    const uint32_t count = ReadU32(container + 28);
    if (count > (size - 32) / 4)
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t offset = ReadU32(container + 32 + size_t(i) * 4);
        if (offset > size || size - offset < 8)
            return false;
        const uint32_t length = ReadU32(container + offset + 4);
        if (length > size - offset - 8)
            return false;
        if (ReadU32(container + offset) == fourCC)
        {
            *chunkStart = offset;
            *chunkSize = size_t(length) + 8;
            return true;
        }
    }
    return false;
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
        // A channel the mesh lacks still gets an element, with a four-byte format and otherwise
        // default placement, so a shader that reads its semantic finds a match in the layout.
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

// The signature is compared by address, so equal signatures share layouts only when interned.
// Unskinned requests ignore skinKind and share one entry. The map owns the layout, so the caller
// must not release it; a failed creation is not stored, and the next call tries again.
D3D11Object* VertexDeclarationD3D11::GetInputLayout(const InputSignatureD3D11* signature, bool skinned, int skinKind)
{
    if (!signature)
        return nullptr;
    const std::pair<const InputSignatureD3D11*, int> key(signature, skinned ? skinKind : 0);
    auto found = m_InputLayouts.find(key);
    if (found != m_InputLayouts.end())
        return found->second;

    D3D11InputElement elements[kShaderChannelCount + 2];
    uint32_t count = kShaderChannelCount;
    std::memcpy(static_cast<void*>(elements), m_Elements.data(), sizeof(D3D11InputElement) * kShaderChannelCount);
    if (skinned)
    {
        D3D11InputElement weight, index;
        weight.semanticName = "BLENDWEIGHT";
        index.semanticName = "BLENDINDICES";
        weight.inputSlot = index.inputSlot = 1;
        // Kinds 2 and 4 hold that many float weights followed by as many integer indices, so the
        // indices start at 2 x 4 = 8 or 4 x 4 = 16 bytes. Other kinds have a single bone index.
        if (skinKind == 2 || skinKind == 4)
        {
            weight.format = skinKind == 2 ? d3d11pipe::kFormatR32G32Float : d3d11pipe::kFormatR32G32B32A32Float;
            index.format = skinKind == 2 ? d3d11pipe::kFormatR32G32Sint : d3d11pipe::kFormatR32G32B32A32Sint;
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

// Signatures go last, since the declarations store layouts under their addresses.
VertexDeclarationCacheD3D11::~VertexDeclarationCacheD3D11()
{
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

// Accepts either signature chunk, ISGN or ISG1, and answers null if neither is found. Shaders with
// the same signature chunk produce the same container, so they share one entry and thereby the
// layouts.
const InputSignatureD3D11* VertexDeclarationCacheD3D11::InternInputSignature(const void* bytecode, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(bytecode);
    size_t start = 0, length = 0;
    if (!FindD3D11ContainerChunk(bytes, size, FourCC('I', 'S', 'G', 'N'), &start, &length) &&
        !FindD3D11ContainerChunk(bytes, size, FourCC('I', 'S', 'G', '1'), &start, &length))
        return nullptr;
    // Header (magic, checksum, version 1, total size, one chunk), the chunk's
    // offset, the chunk.
    InputSignatureD3D11 signature;
    std::vector<uint8_t>& out = signature.bytes;
    // A header of 32 bytes and one 4-byte offset come before the chunk, so a chunk of 52 bytes
    // makes a container of 88. The checksum bytes stay zero until the end.
    out.assign(36 + length, 0);
    WriteU32(out, 0, FourCC('D', 'X', 'B', 'C'));
    WriteU32(out, 20, 1);
    WriteU32(out, 24, uint32_t(out.size()));
    WriteU32(out, 28, 1);
    WriteU32(out, 32, 36);
    std::memcpy(out.data() + 36, bytes + start, length);
    // Comes last because the sum covers everything from byte 20 on.
    ContainerChecksum(out);
    return &*m_InputSignatures.insert(std::move(signature)).first;
}

D3D11Object* VertexDeclarationCacheD3D11::GetSkinningInputLayout(uint32_t channelMask, const void* bytecode,
                                                                 size_t size, bool skinned, int skinKind)
{
    ChannelLayout layout;
    // Channels left at dimension 0 count as absent in the declaration.
    std::memset(&layout, 0, sizeof(layout));
    LayoutChannelsInOneStream(channelMask, VertexChannelsLayout::Default(), layout.channels);
    VertexDeclarationD3D11* declaration = static_cast<VertexDeclarationD3D11*>(GetVertexDeclaration(layout));
    if (!declaration)
        return nullptr;
    // Bytecode without a signature passes through as null, and GetInputLayout answers null for it.
    return declaration->GetInputLayout(InternInputSignature(bytecode, size), skinned, skinKind);
}
