// The device stand-in's resource objects.
#include "Compat/D3D9/D3D9Resources.h"

#include "Compat/D3D9/D3D9ShaderCode.h"
#include "Compat/D3D9/D3D9ShaderTranslator.h"

#include <cstring>

// Implements the objects a Direct3D 9 caller holds: textures, surfaces, volumes, buffers,
// declarations, shaders and queries. The Make functions check the arguments, build the bytes or
// the layer's object first, then hand out a new object with the one reference it is born with.
// Texture kinds own their surfaces or volumes, which share the texture's Store and send locks to
// it by subresource number. Buffers lock plain memory and upload it on unlock. Every object keeps
// the shared Core, so destructors can still return layer objects after the device is gone. The Get
// functions lead from an interface pointer back to the record behind it.
const IID IID_IDirect3DDevice9 = {0xd0223b96, 0xbf7a, 0x43fd, {0x92, 0xbd, 0xa4, 0x3b, 0x0d, 0x82, 0xb9, 0xeb}};
const IID IID_IDirect3DResource9 = {0x05eec05d, 0x8f7d, 0x4362, {0xb9, 0x99, 0xd1, 0xba, 0xf3, 0x57, 0xc7, 0x04}};
const IID IID_IDirect3DBaseTexture9 = {0x580ca87e, 0x1d3c, 0x4d54, {0x99, 0x1d, 0xb7, 0xd3, 0xe3, 0xc2, 0x98, 0xce}};
const IID IID_IDirect3DTexture9 = {0x85c31227, 0x3de5, 0x4f00, {0x9b, 0x3a, 0xf1, 0x1a, 0xc3, 0x8c, 0x18, 0xb5}};
const IID IID_IDirect3DCubeTexture9 = {0xfff32f81, 0xd953, 0x473a, {0x92, 0x23, 0x93, 0xd6, 0x52, 0xab, 0xa9, 0x3f}};
const IID IID_IDirect3DVolumeTexture9 = {0x2518526c, 0xe789, 0x4111, {0xa7, 0xb9, 0x47, 0xef, 0x32, 0x8d, 0x13, 0xe6}};
const IID IID_IDirect3DSurface9 = {0x0cfbaf3a, 0x9ff6, 0x429a, {0x99, 0xb3, 0xa2, 0x79, 0x6a, 0xf8, 0xb8, 0x9b}};

namespace d3d9_device
{
namespace
{
// Shared by every GetDevice here. The device pointer in the core is not counted and turns null
// when the device goes, so an object that outlives its device answers D3DERR_INVALIDCALL, with
// null written to the caller's pointer. On success the caller owns one reference to the device.
HRESULT DeviceOf(const std::shared_ptr<Core>& core, IDirect3DDevice9** device)
{
    if (device == nullptr)
        return D3DERR_INVALIDCALL;
    *device = core->device;
    if (*device == nullptr)
        return D3DERR_INVALIDCALL;
    (*device)->AddRef();
    return D3D_OK;
}

// The signs are tested before the casts because a negative edge would wrap: -1 as UINT is
// 4294967295. The box returned instead has left 1 and right 0, so no valid area can come out of a
// negative rectangle. Front 0 and back 1 pick the single slice of a surface.
D3DBOX BoxOfRect(const RECT* rect)
{
    if (rect->left < 0 || rect->top < 0 || rect->right < 0 || rect->bottom < 0)
        return {1, 1, 0, 0, 0, 1}; // empty: refused by the store
    return {UINT(rect->left), UINT(rect->top), UINT(rect->right), UINT(rect->bottom), 0, 1};
}

// The rectangle form of Store::Lock. A null rectangle is passed on as a null box, which means the
// whole subresource.
HRESULT LockRectOf(Store& store, UINT sub, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags, bool lockable)
{
    if (locked == nullptr)
        return D3DERR_INVALIDCALL;
    D3DBOX box;
    if (rect != nullptr)
        box = BoxOfRect(rect);
    D3DLOCKED_BOX out;
    const HRESULT hr = store.Lock(sub, rect != nullptr ? &box : nullptr, flags, lockable, &out);
    // The store's answer is read only on success. After a failure the caller sees a zero pitch and
    // a null pointer rather than whatever the structure held before.
    locked->Pitch = SUCCEEDED(hr) ? out.RowPitch : 0;
    locked->pBits = SUCCEEDED(hr) ? out.pBits : nullptr;
    return hr;
}

// The common gate of textures and surfaces: format, size and pool are checked here, so the Make
// functions only check what is particular to their kind. `out` is written on success alone. A
// refusal by the rules gives D3DERR_INVALIDCALL, while an image the layer cannot make gives
// D3DERR_NOTAVAILABLE.
HRESULT NewStore(const std::shared_ptr<Core>& core, D3DFORMAT format, D3DPOOL pool, DWORD usage, UINT width,
                 UINT height, UINT depth, UINT levels, UINT layers, UINT samples, bool cube, bool volume,
                 std::shared_ptr<Store>* out)
{
    FormatFacts facts;
    if (!GetFormatFacts(format, &facts))
    {
        Log("unknown or unavailable format 0x%X", format);
        return D3DERR_INVALIDCALL;
    }
    if (width == 0 || height == 0 || depth == 0 || width > 16384 || height > 16384 || depth > 2048 ||
        pool > D3DPOOL_SCRATCH)
    {
        Log("a resource of %ux%ux%u in pool %u", width, height, depth, pool);
        return D3DERR_INVALIDCALL;
    }
    // Depth is recognised by the format's facts, not by the usage flag, so a depth format in a
    // memory pool is refused even when the caller did not ask for depth-stencil usage.
    if ((facts.depth || (usage & D3DUSAGE_RENDERTARGET)) && pool != D3DPOOL_DEFAULT)
    {
        Log("render targets and depth surfaces live in the default pool");
        return D3DERR_INVALIDCALL;
    }
    // A format with no DXGI equivalent has no image, and it is accepted in the default pool only.
    if (facts.dxgi == 0 && pool != D3DPOOL_DEFAULT)
        return D3DERR_INVALIDCALL;
    auto store = std::make_shared<Store>(core, format, facts, pool, usage);
    if (!store->Init(width, height, depth, levels, layers, samples, cube, volume, true))
        return D3DERR_NOTAVAILABLE;
    *out = std::move(store);
    return D3D_OK;
}

// Counts the levels down to 1x1x1, halving each side, rounding down and holding it at 1. For
// 256x64x1 the widths run 256, 128, 64, 32, 16, 8, 4, 2, 1, so the answer is 9; the height reaches
// 1 after six halvings and stays there.
UINT FullChain(UINT width, UINT height, UINT depth)
{
    UINT levels = 1;
    while (width > 1 || height > 1 || depth > 1)
    {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        depth = std::max(1u, depth / 2);
        ++levels;
    }
    return levels;
}

// The texture kinds: levels (and faces) as surfaces or volumes that count on the texture.
template <typename Interface> class TextureObject : public Com<Interface>, public TextureBase
{
public:
    TextureObject(std::shared_ptr<Core> core, const char* kind) : Com<Interface>(std::move(core), kind) {}
    HRESULT GetDevice(IDirect3DDevice9** device) override { return DeviceOf(this->m_Core, device); }
    // The levels the caller may see, which for automatic mip-maps is 1 although the store holds
    // the whole chain.
    DWORD GetLevelCount() override { return visibleLevels; }
    void GenerateMipSubLevels() override
    {
        // Only a store with an image and the automatic usage has levels to filter; a texture held
        // in memory alone has no image, and the call does nothing.
        if (store->image != nullptr && (store->usage & D3DUSAGE_AUTOGENMIPMAP) != 0)
            this->m_Core->gpu->GenerateMips(store->image);
    }

protected:
    // Answers the interfaces shared by the texture kinds plus the one the derived class names in
    // `own`. The cast to Interface* comes before the conversion to void*: the object has several
    // bases, and the caller will use the raw pointer as an interface pointer.
    void* CastTexture(REFIID iid, const IID& own)
    {
        if (iid == IID_IUnknown || iid == IID_IDirect3DResource9 || iid == IID_IDirect3DBaseTexture9 || iid == own)
            return static_cast<Interface*>(this);
        return nullptr;
    }
};

class Texture final : public TextureObject<IDirect3DTexture9>
{
public:
    explicit Texture(std::shared_ptr<Core> core) : TextureObject(std::move(core), "texture") {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override
    {
        return level < levels.size() ? levels[level]->GetDesc(desc) : D3DERR_INVALIDCALL;
    }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override
    {
        // `levels` holds the visible levels only, so the hidden levels of an automatic chain are
        // refused here like levels that do not exist.
        if (surface == nullptr || level >= levels.size())
            return D3DERR_INVALIDCALL;
        *surface = levels[level].get();
        // The reference is taken on the texture, not on the surface. Surface::ReleaseObject gives
        // it back to the same counter, so a held level keeps the whole texture alive.
        AddRefObject();
        return D3D_OK;
    }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override
    {
        return level < levels.size() ? levels[level]->LockRect(locked, rect, flags) : D3DERR_INVALIDCALL;
    }
    HRESULT UnlockRect(UINT level) override
    {
        return level < levels.size() ? levels[level]->UnlockRect() : D3DERR_INVALIDCALL;
    }
    // Owned by the texture and destroyed with it; the pointers handed out by GetSurfaceLevel stay
    // valid because their references count on the texture.
    std::vector<std::unique_ptr<Surface>> levels;

protected:
    void* Cast(REFIID iid) override { return CastTexture(iid, IID_IDirect3DTexture9); }
};

class CubeTexture final : public TextureObject<IDirect3DCubeTexture9>
{
public:
    explicit CubeTexture(std::shared_ptr<Core> core) : TextureObject(std::move(core), "cube texture") {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    // Finds a face's level, or null when either number is out of range. The index steps by visible
    // levels, unlike the store's subresource number, which steps by held levels: with 1 visible
    // and 9 held, face 2 level 0 is entry 2 here but subresource 18 in the store.
    Surface* Face(D3DCUBEMAP_FACES face, UINT level)
    {
        return face < 6 && level < visibleLevels ? faces[face * visibleLevels + level].get() : nullptr;
    }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override
    {
        // Any face would do, as the six share one format and one size per level.
        Surface* s = Face(0, level);
        return s != nullptr ? s->GetDesc(desc) : D3DERR_INVALIDCALL;
    }
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override
    {
        Surface* s = Face(face, level);
        if (surface == nullptr || s == nullptr)
            return D3DERR_INVALIDCALL;
        *surface = s;
        // Counts on the cube texture, as the surface's release goes there too.
        AddRefObject();
        return D3D_OK;
    }
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override
    {
        Surface* s = Face(face, level);
        return s != nullptr ? s->LockRect(locked, rect, flags) : D3DERR_INVALIDCALL;
    }
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override
    {
        Surface* s = Face(face, level);
        return s != nullptr ? s->UnlockRect() : D3DERR_INVALIDCALL;
    }
    std::vector<std::unique_ptr<Surface>> faces; // face x levels + level

protected:
    void* Cast(REFIID iid) override { return CastTexture(iid, IID_IDirect3DCubeTexture9); }
};

class VolumeTexture final : public TextureObject<IDirect3DVolumeTexture9>
{
public:
    explicit VolumeTexture(std::shared_ptr<Core> core) : TextureObject(std::move(core), "volume texture") {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VOLUMETEXTURE; }
    HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) override
    {
        return level < levels.size() ? levels[level]->GetDesc(desc) : D3DERR_INVALIDCALL;
    }
    HRESULT GetVolumeLevel(UINT level, IDirect3DVolume9** volume) override
    {
        if (volume == nullptr || level >= levels.size())
            return D3DERR_INVALIDCALL;
        *volume = levels[level].get();
        // The volume handed out is owned by this texture, so the reference is taken on the
        // texture.
        AddRefObject();
        return D3D_OK;
    }
    HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) override
    {
        return level < levels.size() ? levels[level]->LockBox(locked, box, flags) : D3DERR_INVALIDCALL;
    }
    HRESULT UnlockBox(UINT level) override
    {
        return level < levels.size() ? levels[level]->UnlockBox() : D3DERR_INVALIDCALL;
    }
    std::vector<std::unique_ptr<Volume>> levels;

protected:
    void* Cast(REFIID iid) override { return CastTexture(iid, IID_IDirect3DVolumeTexture9); }
};

// Common body of vertex and index buffers. `bytes` is the copy the caller locks, in every pool;
// `buffer` is the layer's copy, made for the default and managed pools and brought up to date by
// Unlock. One lock may be open at a time.
template <typename Interface> class BufferOf : public Com<Interface>, public BufferObject
{
public:
    BufferOf(std::shared_ptr<Core> core, const char* kind, D3DRESOURCETYPE type, DWORD usage, D3DPOOL pool)
        : Com<Interface>(std::move(core), kind), m_Type(type), m_Usage(usage), m_Pool(pool)
    {
        // The core counts the caller's default-pool resources that are alive; the destructor takes
        // the same step back under the same test, so the two must change together.
        if (pool == D3DPOOL_DEFAULT)
            ++this->m_Core->defaultPoolObjects;
    }
    ~BufferOf() override
    {
        if (m_Pool == D3DPOOL_DEFAULT)
            --this->m_Core->defaultPoolObjects;
        this->m_Core->gpu->DestroyBuffer(buffer);
    }
    HRESULT GetDevice(IDirect3DDevice9** device) override { return DeviceOf(this->m_Core, device); }
    D3DRESOURCETYPE GetType() override { return m_Type; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override
    {
        if (data == nullptr)
            return D3DERR_INVALIDCALL;
        *data = nullptr;
        const UINT length = UINT(bytes.size());
        // Offset 0 with size 0 means the whole buffer. Size 0 at any other offset stays 0 and is
        // refused below.
        if (size == 0 && offset == 0)
            size = length;
        // The offset is tested first so that `length - offset` cannot wrap, and the size is
        // compared with the remainder instead of adding the two, which could overflow. In a buffer
        // of 100 bytes, 50 at 60 is refused since only 40 are left.
        if (m_Locked || offset > length || size > length - offset || size == 0)
        {
            Log("a lock of %u bytes at %u of a buffer of %u", size, offset, length);
            return D3DERR_INVALIDCALL;
        }
        // The range and the write intent are kept because Unlock is told neither. The pointer goes
        // straight into `bytes`, so that vector must not be resized while a lock is open.
        m_Locked = true;
        m_Write = (flags & D3DLOCK_READONLY) == 0;
        m_Offset = offset;
        m_Size = size;
        *data = bytes.data() + offset;
        return D3D_OK;
    }
    HRESULT Unlock() override
    {
        if (!m_Locked)
            return D3DERR_INVALIDCALL;
        m_Locked = false;
        // A read-only lock changes nothing and uploads nothing. System-memory and scratch buffers
        // have no layer buffer, so for them `bytes` is the whole story. Only the locked range is
        // sent, not the whole buffer.
        if (m_Write && buffer != nullptr)
            this->m_Core->gpu->WriteBuffer(buffer, m_Offset, bytes.data() + m_Offset, m_Size);
        return D3D_OK;
    }
    void Describe(D3DFORMAT* f, D3DRESOURCETYPE* type, DWORD* usage, D3DPOOL* pool, UINT* size)
    {
        *f = format;
        *type = m_Type;
        *usage = m_Usage;
        *pool = m_Pool;
        *size = UINT(bytes.size());
    }

protected:
    void* Cast(REFIID iid) override
    {
        return iid == IID_IUnknown || iid == IID_IDirect3DResource9 ? static_cast<Interface*>(this) : nullptr;
    }

private:
    D3DRESOURCETYPE m_Type;
    DWORD m_Usage;
    D3DPOOL m_Pool;
    bool m_Locked = false, m_Write = false;
    UINT m_Offset = 0, m_Size = 0;
};

class VertexBufferObject final : public BufferOf<IDirect3DVertexBuffer9>
{
public:
    VertexBufferObject(std::shared_ptr<Core> core, DWORD usage, D3DPOOL pool)
        : BufferOf(std::move(core), "vertex buffer", D3DRTYPE_VERTEXBUFFER, usage, pool)
    {
    }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override
    {
        if (desc == nullptr)
            return D3DERR_INVALIDCALL;
        Describe(&desc->Format, &desc->Type, &desc->Usage, &desc->Pool, &desc->Size);
        // The creating function takes no vertex format code, so none is reported.
        desc->FVF = 0;
        return D3D_OK;
    }
};

class IndexBufferObject final : public BufferOf<IDirect3DIndexBuffer9>
{
public:
    IndexBufferObject(std::shared_ptr<Core> core, DWORD usage, D3DPOOL pool)
        : BufferOf(std::move(core), "index buffer", D3DRTYPE_INDEXBUFFER, usage, pool)
    {
    }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override
    {
        if (desc == nullptr)
            return D3DERR_INVALIDCALL;
        Describe(&desc->Format, &desc->Type, &desc->Usage, &desc->Pool, &desc->Size);
        return D3D_OK;
    }
};

class VertexDeclaration final : public Com<IDirect3DVertexDeclaration9>, public DeclarationRecord
{
public:
    explicit VertexDeclaration(std::shared_ptr<Core> core) : Com(std::move(core), "vertex declaration") {}
    // With a null `out` the caller learns the count first, then calls again with room for it. The
    // count includes the end marker, which `elements` does not store: a declaration of 3 elements
    // reports 4 and writes 4.
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* out, UINT* count) override
    {
        if (count == nullptr)
            return D3DERR_INVALIDCALL;
        if (out != nullptr)
        {
            std::memcpy(out, elements.data(), elements.size() * sizeof(D3DVERTEXELEMENT9));
            out[elements.size()] = D3DDECL_END();
        }
        *count = UINT(elements.size() + 1);
        return D3D_OK;
    }

protected:
    void* Cast(REFIID iid) override { return iid == IID_IUnknown ? static_cast<IUnknown*>(this) : nullptr; }
};

template <typename Interface> class ShaderObject final : public Com<Interface>, public ShaderRecord
{
public:
    explicit ShaderObject(std::shared_ptr<Core> core, const char* kind) : Com<Interface>(std::move(core), kind) {}
    // The record owns the program made at creation and the variants ShaderForDepthSamplers adds
    // later, so all of them go back to the layer here. No other code should destroy a shader found
    // in `comparing`.
    ~ShaderObject() override
    {
        this->m_Core->gpu->DestroyShader(shader);
        for (auto& variant : comparing)
            this->m_Core->gpu->DestroyShader(variant.second);
    }
    // Returns the program as the caller gave it, not its translation. `size` is read as the room
    // available when `data` is set, and is written with the true size on success; with null `data`
    // it is only written.
    HRESULT GetFunction(void* data, UINT* size) override
    {
        if (size == nullptr)
            return D3DERR_INVALIDCALL;
        if (data != nullptr)
        {
            if (*size < function.size())
                return D3DERR_INVALIDCALL;
            std::memcpy(data, function.data(), function.size());
        }
        *size = UINT(function.size());
        return D3D_OK;
    }

protected:
    void* Cast(REFIID iid) override { return iid == IID_IUnknown ? static_cast<IUnknown*>(this) : nullptr; }
};

class Query final : public Com<IDirect3DQuery9>
{
public:
    // Takes over the layer's query `id`, which the destructor gives back.
    Query(std::shared_ptr<Core> core, D3DQUERYTYPE type, int id) : Com(std::move(core), "query"), m_Type(type), m_Id(id)
    {
    }
    ~Query() override { m_Core->gpu->DestroyQuery(m_Id); }
    D3DQUERYTYPE GetType() override { return m_Type; }
    // GetData copies exactly this many bytes, so the two must agree for each type: 4 for
    // occlusion, 8 for a timestamp or frequency, and a BOOL for events and disjoint queries.
    DWORD GetDataSize() override
    {
        if (m_Type == D3DQUERYTYPE_OCCLUSION)
            return sizeof(DWORD);
        if (m_Type == D3DQUERYTYPE_TIMESTAMP || m_Type == D3DQUERYTYPE_TIMESTAMPFREQ)
            return sizeof(uint64_t);
        return sizeof(BOOL);
    }
    // Occlusion and disjoint queries have a begin; the others only an end.
    // The frequency is a disjoint query of the layer begun and ended at once.
    HRESULT Issue(DWORD flags) override
    {
        const bool bracketed = m_Type == D3DQUERYTYPE_OCCLUSION || m_Type == D3DQUERYTYPE_TIMESTAMPDISJOINT;
        if (flags == D3DISSUE_BEGIN && bracketed)
        {
            m_Core->gpu->BeginQuery(m_Id);
            m_Begun = true;
            return D3D_OK;
        }
        // The flags must be exactly one of begin or end. A begin on a query without one also lands
        // here and is refused, as is an end of an occlusion or disjoint query that was not begun.
        // Ending clears `m_Begun`, so each end needs a fresh begin.
        if (flags != D3DISSUE_END || (bracketed && !m_Begun))
            return D3DERR_INVALIDCALL;
        if (m_Type == D3DQUERYTYPE_TIMESTAMPFREQ)
            m_Core->gpu->BeginQuery(m_Id);
        m_Core->gpu->EndQuery(m_Id);
        m_Begun = false;
        m_Issued = true;
        return D3D_OK;
    }
    HRESULT GetData(void* data, DWORD size, DWORD flags) override
    {
        // Needs at least one completed Issue. A null `data` is a plain poll, so its size is not
        // checked.
        if (!m_Issued || (data != nullptr && size < GetDataSize()))
            return D3DERR_INVALIDCALL;
        uint64_t value = 0;
        bool disjoint = false;
        const int state = m_Core->gpu->QueryResult(m_Id, (flags & D3DGETDATA_FLUSH) != 0, &value, &disjoint);
        if (state < 0)
            return D3DERR_INVALIDCALL;
        // Not finished is no error: S_FALSE tells the caller to ask again, and `data` is left
        // untouched.
        if (state == 0)
            return S_FALSE;
        if (data == nullptr)
            return S_OK;
        if (m_Type == D3DQUERYTYPE_OCCLUSION)
        {
            // The layer counts samples in 64 bits while the caller's result is a DWORD, so the
            // value is narrowed before the copy.
            const DWORD samples = DWORD(value);
            std::memcpy(data, &samples, sizeof(samples));
        }
        else if (m_Type == D3DQUERYTYPE_TIMESTAMP || m_Type == D3DQUERYTYPE_TIMESTAMPFREQ)
            std::memcpy(data, &value, sizeof(value));
        else
        {
            // Events are done; a disjoint query says whether the clock jumped.
            const BOOL answer = m_Type == D3DQUERYTYPE_TIMESTAMPDISJOINT ? BOOL(disjoint) : TRUE;
            std::memcpy(data, &answer, sizeof(answer));
        }
        return S_OK;
    }

protected:
    void* Cast(REFIID iid) override { return iid == IID_IUnknown ? static_cast<IUnknown*>(this) : nullptr; }

private:
    D3DQUERYTYPE m_Type;
    int m_Id;
    bool m_Begun = false, m_Issued = false;
};

// Indexed by a declaration element's usage, so the order must follow the D3DDECLUSAGE values. The
// strings are literals, so the pointers stored in a declaration's layer elements stay valid for
// the program's life.
const char* const kSemantics[] = {"POSITION", "BLENDWEIGHT", "BLENDINDICES", "NORMAL", "PSIZE", "TEXCOORD", "TANGENT",
                                  "BINORMAL", "TESSFACTOR",  "POSITIONT",    "COLOR",  "FOG",   "DEPTH",    "SAMPLE"};
// DXGI formats of the declaration types (0: not drawn).
const uint32_t kDeclFormats[] = {41, 16, 6, 2, 87, 30, 38, 14, 28, 37, 13, 35, 11, 0, 0, 34, 10};
} // namespace

// The two container pointers are the texture seen as a counted object and as an interface; both
// are null for a surface on its own. They are not counted references: the texture owns the
// surface, and counting back would keep both alive for ever.
Surface::Surface(std::shared_ptr<Core> c, std::shared_ptr<Store> s, UINT su, ObjectBase* container,
                 IUnknown* containerInterface, bool lock, DWORD u)
    : Com(std::move(c), "surface"), store(std::move(s)), sub(su), lockable(lock), usage(u), m_Container(container),
      m_ContainerInterface(containerInterface)
{
}

ULONG Surface::ReleaseObject()
{
    // A level's release lowers the texture's count and may destroy the texture together with this
    // surface, so nothing of the surface may be touched after it.
    if (m_Container != nullptr)
        return m_Container->ReleaseObject();
    return ObjectBase::ReleaseObject();
}

HRESULT Surface::GetDevice(IDirect3DDevice9** device)
{
    return DeviceOf(m_Core, device);
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (desc == nullptr)
        return D3DERR_INVALIDCALL;
    // Subresources run level first, then layer, so the remainder gives back the level. With 9
    // levels, face 2 level 3 is subresource 21, and 21 % 9 is 3.
    const UINT level = sub % store->levels;
    *desc = {store->format,
             D3DRTYPE_SURFACE,
             usage,
             store->pool,
             store->samples > 1 ? D3DMULTISAMPLE_TYPE(store->samples) : D3DMULTISAMPLE_NONE,
             0,
             store->Width(level),
             store->Height(level)};
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    // Texture levels are made with `lockable` false, which leaves the pool and usage to decide
    // whether the store grants the lock.
    return LockRectOf(*store, sub, locked, rect, flags, lockable);
}

HRESULT Surface::UnlockRect()
{
    return store->Unlock(sub);
}

HRESULT Surface::GetContainer(REFIID iid, void** container)
{
    if (container == nullptr)
        return D3DERR_INVALIDCALL;
    *container = nullptr;
    if (m_ContainerInterface == nullptr)
        return E_NOINTERFACE;
    // QueryInterface adds the reference the caller receives, so none is added here.
    return m_ContainerInterface->QueryInterface(iid, container);
}

void* Surface::Cast(REFIID iid)
{
    if (iid == IID_IUnknown || iid == IID_IDirect3DResource9 || iid == IID_IDirect3DSurface9)
        return static_cast<IDirect3DSurface9*>(this);
    return nullptr;
}

Volume::Volume(std::shared_ptr<Core> c, std::shared_ptr<Store> s, UINT l, ObjectBase* container)
    : Com(std::move(c), "volume"), store(std::move(s)), level(l), m_Container(container)
{
}

HRESULT Volume::GetDesc(D3DVOLUME_DESC* desc)
{
    if (desc == nullptr)
        return D3DERR_INVALIDCALL;
    *desc = {store->format,       D3DRTYPE_VOLUME,      store->usage,       store->pool,
             store->Width(level), store->Height(level), store->Depth(level)};
    return D3D_OK;
}

HRESULT Volume::LockBox(D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags)
{
    // A volume texture has one layer, so the level number is also the subresource number.
    return store->Lock(level, box, flags, false, locked);
}

HRESULT Volume::UnlockBox()
{
    return store->Unlock(level);
}

void* Volume::Cast(REFIID iid)
{
    return iid == IID_IUnknown ? static_cast<IUnknown*>(this) : nullptr;
}

// The interface and the record are separate bases of one object, so dynamic_cast is needed to
// cross between them. It gives null for an object without such a record; callers must check. No
// reference is added, here or in the lookups below.
TextureBase* GetTextureBase(IDirect3DBaseTexture9* texture)
{
    return texture != nullptr ? dynamic_cast<TextureBase*>(texture) : nullptr;
}

Surface* GetSurface(IDirect3DSurface9* surface)
{
    return surface != nullptr ? dynamic_cast<Surface*>(surface) : nullptr;
}

BufferObject* GetBuffer(IUnknown* buffer)
{
    return buffer != nullptr ? dynamic_cast<BufferObject*>(buffer) : nullptr;
}

DeclarationRecord* GetDeclaration(IDirect3DVertexDeclaration9* declaration)
{
    return declaration != nullptr ? dynamic_cast<DeclarationRecord*>(declaration) : nullptr;
}

ShaderRecord* GetShaderRecord(IUnknown* shader)
{
    return shader != nullptr ? dynamic_cast<ShaderRecord*>(shader) : nullptr;
}

HRESULT MakeTexture(const std::shared_ptr<Core>& core, UINT width, UINT height, UINT levels, DWORD usage,
                    D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** out)
{
    if (out == nullptr)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    const UINT full = width > 0 && height > 0 ? FullChain(width, height, 1) : 1;
    // Automatic mip-maps: one level shown, the whole chain held.
    const bool automatic = (usage & D3DUSAGE_AUTOGENMIPMAP) != 0;
    // An automatic texture ignores the requested count. A 256x64 one asked for 1 level holds 9 in
    // the store and shows 1.
    if (levels == 0 || automatic)
        levels = full;
    if (levels > full)
        return D3DERR_INVALIDCALL;
    std::shared_ptr<Store> store;
    // A zero width or height counted as a one-level chain above; it is refused here, with the log
    // line.
    const HRESULT hr = NewStore(core, format, pool, usage, width, height, 1, levels, 1, 1, false, false, &store);
    if (FAILED(hr))
        return hr;
    // From here on nothing is refused, so the raw pointer cannot be left behind by an early
    // return. The object starts with one reference, which becomes the caller's.
    auto* texture = new Texture(core);
    texture->store = store;
    texture->visibleLevels = automatic ? 1 : levels;
    for (UINT level = 0; level < texture->visibleLevels; ++level)
        texture->levels.push_back(std::make_unique<Surface>(core, store, level, texture,
                                                            static_cast<IDirect3DTexture9*>(texture), false, usage));
    *out = texture;
    return D3D_OK;
}

HRESULT MakeCubeTexture(const std::shared_ptr<Core>& core, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                        D3DPOOL pool, IDirect3DCubeTexture9** out)
{
    if (out == nullptr)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    const UINT full = edge > 0 ? FullChain(edge, edge, 1) : 1;
    const bool automatic = (usage & D3DUSAGE_AUTOGENMIPMAP) != 0;
    if (levels == 0 || automatic)
        levels = full;
    if (levels > full)
        return D3DERR_INVALIDCALL;
    std::shared_ptr<Store> store;
    const HRESULT hr = NewStore(core, format, pool, usage, edge, edge, 1, levels, 6, 1, true, false, &store);
    if (FAILED(hr))
        return hr;
    auto* texture = new CubeTexture(core);
    texture->store = store;
    texture->visibleLevels = automatic ? 1 : levels;
    // Faces outside, levels inside: CubeTexture::Face relies on this order. The subresource comes
    // from Store::Sub, which steps by the held levels, because an automatic texture holds more
    // than it shows.
    for (UINT face = 0; face < 6; ++face)
        for (UINT level = 0; level < texture->visibleLevels; ++level)
            texture->faces.push_back(std::make_unique<Surface>(core, store, store->Sub(level, face), texture,
                                                               static_cast<IDirect3DCubeTexture9*>(texture), false,
                                                               usage));
    *out = texture;
    return D3D_OK;
}

HRESULT MakeVolumeTexture(const std::shared_ptr<Core>& core, UINT width, UINT height, UINT depth, UINT levels,
                          DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** out)
{
    if (out == nullptr)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    // The chain runs until all three sides are 1, so the longest side sets it: 32x16x4 has 6
    // levels.
    const UINT full = width > 0 && height > 0 && depth > 0 ? FullChain(width, height, depth) : 1;
    if (levels == 0)
        levels = full;
    if (levels > full || (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) != 0)
        return D3DERR_INVALIDCALL;
    std::shared_ptr<Store> store;
    const HRESULT hr = NewStore(core, format, pool, usage, width, height, depth, levels, 1, 1, false, true, &store);
    if (FAILED(hr))
        return hr;
    auto* texture = new VolumeTexture(core);
    texture->store = store;
    texture->visibleLevels = levels;
    for (UINT level = 0; level < levels; ++level)
        texture->levels.push_back(std::make_unique<Volume>(core, store, level, texture));
    *out = texture;
    return D3D_OK;
}

HRESULT MakeSurface(const std::shared_ptr<Core>& core, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                    DWORD usage, UINT samples, bool lockable, bool implicit, Surface** out)
{
    if (out == nullptr)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Several samples need an image of the layer, which the memory pools do not have.
    if (samples > 16 || (samples > 1 && pool != D3DPOOL_DEFAULT))
        return D3DERR_INVALIDCALL;
    // Multisampled surfaces are multisampled images of the layer, resolved
    // by StretchRect into one-sample ones.
    std::shared_ptr<Store> store;
    const HRESULT hr = NewStore(core, format, pool, usage, width, height, 1, 1, 1, samples, false, false, &store);
    if (FAILED(hr))
        return hr;
    // An implicit surface is not one the caller made, so it must not count among the caller's
    // default-pool resources. The flag and the count change together to stay in step.
    if (implicit && store->countsForReset)
    {
        store->countsForReset = false;
        --core->defaultPoolObjects;
    }
    *out = new Surface(core, store, 0, nullptr, nullptr, lockable, usage);
    return D3D_OK;
}

HRESULT MakeVertexBuffer(const std::shared_ptr<Core>& core, UINT length, DWORD usage, D3DPOOL pool,
                         IDirect3DVertexBuffer9** out)
{
    if (out == nullptr)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    // The limit is 256 MiB (268435456 bytes).
    if (length == 0 || length > (256u << 20) || pool > D3DPOOL_SCRATCH)
    {
        Log("a vertex buffer of %u bytes in pool %u", length, pool);
        return D3DERR_INVALIDCALL;
    }
    auto* buffer = new VertexBufferObject(core, usage, pool);
    // Zero-filled, so a lock before the first write reads zeros rather than stray memory.
    buffer->bytes.assign(length, 0);
    if (pool != D3DPOOL_SYSTEMMEM && pool != D3DPOOL_SCRATCH)
        buffer->buffer = core->gpu->CreateBuffer(length, false);
    *out = buffer;
    return D3D_OK;
}

HRESULT MakeIndexBuffer(const std::shared_ptr<Core>& core, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DIndexBuffer9** out)
{
    if (out == nullptr)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (length == 0 || length > (256u << 20) || pool > D3DPOOL_SCRATCH ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
    {
        Log("an index buffer of %u bytes, format %u, in pool %u", length, format, pool);
        return D3DERR_INVALIDCALL;
    }
    auto* buffer = new IndexBufferObject(core, usage, pool);
    buffer->bytes.assign(length, 0);
    // Kept for GetDesc, which reports it through Describe.
    buffer->format = format;
    if (pool != D3DPOOL_SYSTEMMEM && pool != D3DPOOL_SCRATCH)
        buffer->buffer = core->gpu->CreateBuffer(length, true);
    *out = buffer;
    return D3D_OK;
}

HRESULT MakeDeclaration(const std::shared_ptr<Core>& core, const D3DVERTEXELEMENT9* elements,
                        IDirect3DVertexDeclaration9** out)
{
    if (out == nullptr || elements == nullptr)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Held by a unique_ptr while elements are checked, so a refused element frees the half-built
    // declaration.
    auto declaration = std::make_unique<VertexDeclaration>(core);
    // The list ends at the element whose stream is 0xFF; that marker is not stored.
    for (UINT i = 0; elements[i].Stream != 0xFF; ++i)
    {
        const D3DVERTEXELEMENT9& e = elements[i];
        // The order matters: the type is bounded before it indexes kDeclFormats, and the usage is
        // bounded before kSemantics is read below. The limit of 64 elements also stops the walk
        // through a list that lacks its end marker. One bad element refuses the whole declaration.
        if (i >= 64 || e.Stream >= 16 || e.Type >= D3DDECLTYPE_UNUSED || e.Usage > D3DDECLUSAGE_SAMPLE ||
            e.Method != D3DDECLMETHOD_DEFAULT || kDeclFormats[e.Type] == 0)
        {
            Log("vertex element %u (stream %u, type %u, usage %u, method %u) is refused", i, e.Stream, e.Type, e.Usage,
                e.Method);
            return D3DERR_INVALIDCALL;
        }
        // Two lists in step: the caller's elements for GetDeclaration, and the layer's form for
        // drawing. Usage TEXCOORD with index 1 becomes the semantic "TEXCOORD" with index 1.
        declaration->elements.push_back(e);
        declaration->layer.push_back({kSemantics[e.Usage], e.UsageIndex, kDeclFormats[e.Type], e.Stream, e.Offset});
    }
    *out = declaration.release();
    return D3D_OK;
}

HRESULT MakeShader(const std::shared_ptr<Core>& core, bool vertex, const void* code, size_t bytes, IUnknown** out)
{
    if (out == nullptr || code == nullptr)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    const char* stage = vertex ? "vertex" : "pixel";
    size_t taken = 0;
    bool dxbcGiven = false;
    std::string error;
    // Callers may pass 0 bytes when they do not know the length; the measuring then may look up to
    // 16 MiB ahead. `taken` is the length found, and only that much is copied.
    if (!MeasureD3D9ProgramCode(code, bytes != 0 ? bytes : size_t(1) << 24, vertex, &taken, &dxbcGiven, &error))
    {
        Log("%s", error.c_str());
        return D3DERR_INVALIDCALL;
    }
    std::vector<uint8_t> function(static_cast<const uint8_t*>(code), static_cast<const uint8_t*>(code) + taken), dxbc;
    uint32_t twoDSamplers = 0;
    // Code that is already a DXBC container goes to the layer unchanged; anything else is
    // translated first, which also reports the samplers in `twoDSamplers`.
    if (dxbcGiven)
        dxbc = function;
    else
    {
        std::vector<DWORD> tokens(taken / 4);
        std::memcpy(tokens.data(), function.data(), taken);
        if (!D3D9TranslateShaderModel3(tokens.data(), tokens.size(), dxbc, error, 0, &twoDSamplers))
        {
            Log("the %s program is not translated: %s", stage, error.c_str());
            return D3DERR_INVALIDCALL;
        }
    }
    // The layer's shader is made before the object, so a refused program leaves nothing to undo.
    d3d9_gpu::Shader* shader = core->gpu->CreateShader(vertex, dxbc.data(), dxbc.size(), &error);
    if (shader == nullptr)
    {
        Log("the %s program is refused: %s", stage, error.c_str());
        return D3DERR_INVALIDCALL;
    }
    // Shared by both branches below. It moves `function` out, so it may run once only.
    auto fill = [&](ShaderRecord& record)
    {
        record.shader = shader;
        record.function = std::move(function);
        record.vertex = vertex;
        record.translated = !dxbcGiven;
        record.twoDSamplers = twoDSamplers;
    };
    if (vertex)
    {
        auto* object = new ShaderObject<IDirect3DVertexShader9>(core, "vertex shader");
        fill(*object);
        *out = object;
    }
    else
    {
        auto* object = new ShaderObject<IDirect3DPixelShader9>(core, "pixel shader");
        fill(*object);
        *out = object;
    }
    return D3D_OK;
}

// Gives the program variant whose samplers in the mask compare depth, making it on first use. The
// result belongs to the record and must not be destroyed by the caller. Null means failure, with
// the reason in `error`, which must not be null.
d3d9_gpu::Shader* ShaderForDepthSamplers(Core& core, ShaderRecord& record, uint32_t depthSamplers, std::string* error)
{
    // Only samplers the translator reported can change, so others are masked off and do not create
    // needless variants: depth samplers 1010 with reported samplers 0110 (binary) leave 0010. A
    // program given as DXBC has no tokens to translate again and always uses its one shader.
    const uint32_t mask = record.translated ? depthSamplers & record.twoDSamplers : 0;
    if (mask == 0)
        return record.shader;
    const auto made = record.comparing.find(mask);
    if (made != record.comparing.end())
        return made->second;
    std::vector<DWORD> tokens(record.function.size() / 4);
    std::memcpy(tokens.data(), record.function.data(), tokens.size() * 4);
    std::vector<uint8_t> dxbc;
    if (!D3D9TranslateShaderModel3(tokens.data(), tokens.size(), dxbc, *error, mask))
        return nullptr;
    d3d9_gpu::Shader* shader = core.gpu->CreateShader(record.vertex, dxbc.data(), dxbc.size(), error);
    // A failure is not remembered, so the next call with the same mask tries again.
    if (shader != nullptr)
        record.comparing.emplace(mask, shader);
    return shader;
}

// The type is judged before `out` is looked at, because a null `out` only asks whether the type is
// supported: it gets D3D_OK or D3DERR_NOTAVAILABLE and no query is made.
HRESULT MakeQuery(const std::shared_ptr<Core>& core, D3DQUERYTYPE type, IDirect3DQuery9** out)
{
    int kind = 0;
    switch (type)
    {
    case D3DQUERYTYPE_EVENT:
        kind = d3d9_gpu::kEventQuery;
        break;
    case D3DQUERYTYPE_OCCLUSION:
        kind = d3d9_gpu::kOcclusionQuery;
        break;
    case D3DQUERYTYPE_TIMESTAMP:
        kind = d3d9_gpu::kTimestampQuery;
        break;
    case D3DQUERYTYPE_TIMESTAMPDISJOINT:
    // The frequency is part of a disjoint query's result, so both types use the same kind, and
    // Query::GetData picks the value or the flag by its own type.
    case D3DQUERYTYPE_TIMESTAMPFREQ:
        kind = d3d9_gpu::kDisjointQuery;
        break;
    default:
        return D3DERR_NOTAVAILABLE;
    }
    if (out == nullptr)
        return D3D_OK;
    *out = nullptr;
    const int id = core->gpu->CreateQuery(kind);
    if (id < 0)
        return D3DERR_NOTAVAILABLE;
    *out = new Query(core, type, id);
    return D3D_OK;
}
} // namespace d3d9_device
