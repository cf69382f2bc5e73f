#pragma once
// Direct3D 11 vertex declarations, input signatures and input layouts. A
// declaration holds the eight input elements of one channel layout (every
// semantic declared; absent channels as colour bytes at slot 0 offset 0) and
// the input layouts made from it per (signature, skin kind). Vertex shaders'
// input signatures are interned as minimal DXBC containers holding only
// that chunk, so that shaders with equal inputs share layouts. Nothing is
// evicted; a failed layout creation is logged and not kept, so it is tried
// again. Device thread only.

#include "Runtime/GfxDevice/D3D/D3D11/D3D11PipelineApi.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

struct InputSignatureD3D11
{
    std::vector<uint8_t> bytes;
};

class VertexDeclarationD3D11 : public VertexDeclaration
{
public:
    VertexDeclarationD3D11(D3D11PipelineApi& api, const ChannelLayout& layout);
    ~VertexDeclarationD3D11() override;

    // Null for a null signature or when the layer refuses the layout.
    D3D11Object* GetInputLayout(const InputSignatureD3D11* signature, bool skinned, int skinKind);

    const std::vector<D3D11InputElement>& GetElements() const { return m_Elements; }
    size_t GetLayoutCount() const { return m_InputLayouts.size(); }

private:
    D3D11PipelineApi& m_Api;
    std::vector<D3D11InputElement> m_Elements;
    std::map<std::pair<const InputSignatureD3D11*, int>, D3D11Object*> m_InputLayouts;
};

// The element format of a channel format (0 float, 1 half, 2 colour bytes,
// 3 signed bytes) and dimension 1 to 4.
uint32_t D3D11ChannelElementFormat(int format, int dimension);

class VertexDeclarationCacheD3D11 : public VertexDeclarationCache
{
public:
    explicit VertexDeclarationCacheD3D11(D3D11PipelineApi& api) : m_Api(api) {}
    ~VertexDeclarationCacheD3D11() override;

    // The shader's interned input signature, or null without one.
    const InputSignatureD3D11* InternInputSignature(const void* bytecode, size_t size);
    size_t GetSignatureCount() const { return m_InputSignatures.size(); }
    D3D11Object* GetSkinningInputLayout(uint32_t channelMask, const void* bytecode, size_t size, bool skinned,
                                        int skinKind);

protected:
    VertexDeclaration* CreateVertexDeclaration(const ChannelLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;

private:
    struct SignatureLess
    {
        bool operator()(const InputSignatureD3D11& a, const InputSignatureD3D11& b) const
        {
            if (a.bytes.size() != b.bytes.size())
                return a.bytes.size() < b.bytes.size();
            return a.bytes < b.bytes;
        }
    };
    D3D11PipelineApi& m_Api;
    std::set<InputSignatureD3D11, SignatureLess> m_InputSignatures;
};
