#pragma once
// The device stand-in's resource objects: surfaces, volumes, textures,
// buffers, declarations, programs and queries.

#include "Compat/D3D9/D3D9Objects.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace d3d9_device
{
// A surface: of its own (render targets, depth surfaces, plain surfaces,
// back buffers) or a level or face of a texture, whose references it counts.
class Surface final : public Com<IDirect3DSurface9>
{
public:
    Surface(std::shared_ptr<Core> core, std::shared_ptr<Store> store, UINT sub, ObjectBase* container,
            IUnknown* containerInterface, bool lockable, DWORD usage);
    ULONG AddRefObject() override { return m_Container != nullptr ? m_Container->AddRefObject() : ++m_Refs; }
    ULONG ReleaseObject() override;
    bool Contained() const override { return m_Container != nullptr; }
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;
    HRESULT GetContainer(REFIID iid, void** container) override;

    std::shared_ptr<Store> store;
    UINT sub;
    bool lockable;
    DWORD usage;
    // The surface's own references (a texture level: its texture's).
    ULONG OwnRefs() const { return m_Container != nullptr ? m_Container->Refs() : m_Refs.load(); }

protected:
    void* Cast(REFIID iid) override;

private:
    ObjectBase* m_Container;
    IUnknown* m_ContainerInterface;
};

class Volume final : public Com<IDirect3DVolume9>
{
public:
    Volume(std::shared_ptr<Core> core, std::shared_ptr<Store> store, UINT level, ObjectBase* container);
    ULONG AddRefObject() override { return m_Container->AddRefObject(); }
    ULONG ReleaseObject() override { return m_Container->ReleaseObject(); }
    bool Contained() const override { return true; }
    HRESULT GetDesc(D3DVOLUME_DESC* desc) override;
    HRESULT LockBox(D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) override;
    HRESULT UnlockBox() override;
    std::shared_ptr<Store> store;
    UINT level;

protected:
    void* Cast(REFIID iid) override;

private:
    ObjectBase* m_Container;
};

// What the three texture kinds share.
class TextureBase
{
public:
    virtual ~TextureBase() = default;
    std::shared_ptr<Store> store;
    bool srgb = false;
    // The levels the texture shows: the store's, or 1 for automatic mip-maps
    // (the store holds the whole chain, filtered from the first level).
    UINT visibleLevels = 1;
};
TextureBase* GetTextureBase(IDirect3DBaseTexture9* texture);
Surface* GetSurface(IDirect3DSurface9* surface);

HRESULT MakeTexture(const std::shared_ptr<Core>& core, UINT width, UINT height, UINT levels, DWORD usage,
                    D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** out);
HRESULT MakeCubeTexture(const std::shared_ptr<Core>& core, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                        D3DPOOL pool, IDirect3DCubeTexture9** out);
HRESULT MakeVolumeTexture(const std::shared_ptr<Core>& core, UINT width, UINT height, UINT depth, UINT levels,
                          DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** out);
// A surface of its own; `implicit` ones (back buffers, automatic depth) do not count for Reset.
HRESULT MakeSurface(const std::shared_ptr<Core>& core, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                    DWORD usage, UINT samples, bool lockable, bool implicit, Surface** out);

// Vertex and index buffers: CPU bytes and a buffer of the layer.
class BufferObject
{
public:
    virtual ~BufferObject() = default;
    std::vector<uint8_t> bytes;
    d3d9_gpu::Buffer* buffer = nullptr;
    D3DFORMAT format = D3DFMT_UNKNOWN;
};
BufferObject* GetBuffer(IUnknown* buffer);
HRESULT MakeVertexBuffer(const std::shared_ptr<Core>& core, UINT length, DWORD usage, D3DPOOL pool,
                         IDirect3DVertexBuffer9** out);
HRESULT MakeIndexBuffer(const std::shared_ptr<Core>& core, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DIndexBuffer9** out);

struct DeclarationRecord
{
    virtual ~DeclarationRecord() = default;
    std::vector<D3DVERTEXELEMENT9> elements; // D3DDECL_END excluded
    std::vector<d3d9_gpu::VertexElement> layer;
};
DeclarationRecord* GetDeclaration(IDirect3DVertexDeclaration9* declaration);
HRESULT MakeDeclaration(const std::shared_ptr<Core>& core, const D3DVERTEXELEMENT9* elements,
                        IDirect3DVertexDeclaration9** out);

struct ShaderRecord
{
    virtual ~ShaderRecord() = default;
    d3d9_gpu::Shader* shader = nullptr; // no sampler compared
    std::vector<uint8_t> function;
    bool vertex = false;
    // A token stream of ours (not a container given as it is): the 2D
    // samplers it declares, and its translations that compare some of
    // them with a depth texture's depth, by the mask of those samplers,
    // made on first use.
    bool translated = false;
    uint32_t twoDSamplers = 0;
    std::map<uint32_t, d3d9_gpu::Shader*> comparing;
};
ShaderRecord* GetShaderRecord(IUnknown* shader);
// The program to draw with when the samplers of `depthSamplers` (bit n for
// s#n) have a depth-format texture bound: the one translated to compare
// those of them it samples as 2D, made and kept on first use; null (with
// `error`) when it cannot be made.
d3d9_gpu::Shader* ShaderForDepthSamplers(Core& core, ShaderRecord& record, uint32_t depthSamplers, std::string* error);
// `bytes` 0: unbounded (the stream's end token or the container's size ends it).
HRESULT MakeShader(const std::shared_ptr<Core>& core, bool vertex, const void* code, size_t bytes, IUnknown** out);

HRESULT MakeQuery(const std::shared_ptr<Core>& core, D3DQUERYTYPE type, IDirect3DQuery9** out);
} // namespace d3d9_device
