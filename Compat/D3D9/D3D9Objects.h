#pragma once
// The device stand-in's insides shared by its sources: the per-device core,
// the counted base of every object, format facts and the byte stores behind
// surfaces, volumes and textures.

#include "Compat/D3D9/D3D9Device.h"
#include "Compat/D3D9/D3D9Gpu.h"

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace d3d9_device
{
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

class ObjectBase;

// What a device and all its objects share; lives while any of them does.
struct Core
{
    std::unique_ptr<d3d9_gpu::Gpu> gpu;
    IDirect3DDevice9* device = nullptr; // null once the device is gone
    int defaultPoolObjects = 0;         // D3DPOOL_DEFAULT resources made by the caller, alive
    std::set<ObjectBase*> live;
};

class ObjectBase
{
public:
    ObjectBase(std::shared_ptr<Core> core, const char* kind);
    virtual ~ObjectBase();
    const char* Kind() const { return m_Kind; }
    ULONG Refs() const { return m_Refs; }
    virtual ULONG AddRefObject() { return ++m_Refs; }
    virtual ULONG ReleaseObject()
    {
        const ULONG left = --m_Refs;
        if (left == 0)
            delete this;
        return left;
    }
    const std::shared_ptr<Core>& GetCore() const { return m_Core; }
    // A level or face that counts on its texture (the audit names the texture only).
    virtual bool Contained() const { return false; }

protected:
    std::atomic<ULONG> m_Refs{1};
    std::shared_ptr<Core> m_Core;

private:
    const char* m_Kind;
};

// IUnknown over ObjectBase; `Cast` answers the interfaces of the class.
template <typename Interface> class Com : public Interface, public ObjectBase
{
public:
    Com(std::shared_ptr<Core> core, const char* kind) : ObjectBase(std::move(core), kind) {}
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = Cast(iid);
        if (*out == nullptr)
            return E_NOINTERFACE;
        AddRefObject();
        return S_OK;
    }
    ULONG AddRef() override { return AddRefObject(); }
    ULONG Release() override { return ReleaseObject(); }

protected:
    virtual void* Cast(REFIID iid) = 0;
};

struct FormatFacts
{
    uint32_t dxgi = 0; // 0: no image (the NULL format)
    uint32_t blockBytes = 0, blockEdge = 1;
    bool depth = false, stencil = false, lockableDepth = false;
    // 16-bit layouts the layer lacks, held as B8G8R8A8 on the device and
    // converted at the store's edge: 1 R5G6B5, 2 A1R5G5B5, 3 X1R5G5B5, 4 A4R4G4B4, 5 X4R4G4B4.
    uint32_t packed = 0;
};
// False for a format the stand-in does not know or the layer lacks.
bool GetFormatFacts(D3DFORMAT format, FormatFacts* facts);

// The bytes of a resource: an image of the layer (default pool), memory
// (system-memory and scratch pools) or both (managed pool: reads and locks
// take the memory, writes go to both), per subresource (level + layer x
// levels), with the lock state of each.
class Store
{
public:
    Store(std::shared_ptr<Core> core, D3DFORMAT format, const FormatFacts& facts, D3DPOOL pool, DWORD usage);
    ~Store();
    // False (logged) when the layer refuses the image.
    bool Init(UINT width, UINT height, UINT depth, UINT levels, UINT layers, UINT samples, bool cube, bool volume,
              bool sampled);

    UINT Width(UINT level) const { return std::max(1u, width >> level); }
    UINT Height(UINT level) const { return std::max(1u, height >> level); }
    UINT Depth(UINT level) const { return volume ? std::max(1u, depth >> level) : 1u; }
    UINT RowPitch(UINT level) const;
    UINT SlicePitch(UINT level) const;
    UINT Sub(UINT level, UINT layer) const { return level + layer * levels; }

    // A box of subresource `sub` (null: all) for the CPU; D3DERR_INVALIDCALL
    // for a box outside it or off the block grid, a second lock, or a
    // resource the pool and usage keep from the CPU.
    HRESULT Lock(UINT sub, const D3DBOX* box, DWORD flags, bool lockable, D3DLOCKED_BOX* out);
    HRESULT Unlock(UINT sub);
    // Whole subresources, rows packed.
    bool ReadSub(UINT sub, std::vector<uint8_t>* bytes);
    // A box (left, top, front, right, bottom, back) of packed rows.
    bool ReadBox(UINT sub, const d3d9_gpu::Box& box, std::vector<uint8_t>* bytes);
    bool WriteBox(UINT sub, const d3d9_gpu::Box& box, const uint8_t* bytes);
    // The device's copy only.
    bool WriteImage(UINT sub, const d3d9_gpu::Box& box, const uint8_t* bytes);
    // Box row bytes and rows, in blocks.
    UINT BoxRowBytes(const d3d9_gpu::Box& box) const;
    UINT BoxRows(const d3d9_gpu::Box& box) const;

    std::shared_ptr<Core> core;
    D3DFORMAT format;
    FormatFacts facts;
    D3DPOOL pool;
    DWORD usage;
    UINT width = 1, height = 1, depth = 1, levels = 1, layers = 1, samples = 1;
    bool cube = false, volume = false;
    bool countsForReset = false;
    d3d9_gpu::Image* image = nullptr;
    std::vector<std::vector<uint8_t>> memory; // all but the default pool

private:
    struct LockState
    {
        bool locked = false;
        bool write = false;
        d3d9_gpu::Box box{};
        std::vector<uint8_t> bytes; // the whole subresource for an image
    };
    std::vector<LockState> m_Locks;
};

// The D3DCOLOR as one texel of the format (false: the format has no such fill).
bool PackColor(const FormatFacts& facts, D3DCOLOR color, uint8_t* texel);

// `slot` holds a reference to `object` (or nothing) in place of what it held.
template <typename T> void Hold(T*& slot, T* object)
{
    if (object != nullptr)
        object->AddRef();
    if (slot != nullptr)
        slot->Release();
    slot = object;
}

// `object` with one more reference into `out`; D3DERR_NOTFOUND for none.
template <typename T> HRESULT Give(T* object, T** out)
{
    if (out == nullptr)
        return D3DERR_INVALIDCALL;
    *out = object;
    if (object == nullptr)
        return D3DERR_NOTFOUND;
    object->AddRef();
    return D3D_OK;
}
} // namespace d3d9_device
