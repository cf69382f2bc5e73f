#pragma once
// Interned vertex layouts and the device declarations each one has asked for.
// Equal 32-byte channel layouts share one MeshVertexFormat from the
// process-wide manager, so a draw finds its declaration with one bisection
// in a short sorted array. The device owns the declarations; a format keeps
// only their keys. No locks: used by the thread that prepares draws.
//
// SharedMeshRenderingData: the device side of a mesh (its buffers and its
// format), reference counted between the mesh and the draws in flight.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/VertexData.h"

#include <atomic>
#include <cstdint>
#include <map>

class GfxBuffer;
class GfxDevice;
class VertexDeclaration;

// Channel layouts compared byte-wise, as map keys.
struct VertexChannelLayoutKey
{
    ChannelInfo channels[kShaderChannelCount];
    bool operator<(const VertexChannelLayoutKey& other) const
    {
        return VertexChannelLayoutLess(channels, other.channels);
    }
};

class MeshVertexFormat
{
public:
    // renderThread: ask the render-thread device (GetRealGfxDevice) for
    // declarations in place of GetGfxDevice.
    MeshVertexFormat(int id, const ChannelInfo* channels, bool renderThread);

    // The declaration for a shader that reads the wanted channels, merged
    // with the second format's channels (a renderer's extra streams) when
    // given; asks the device once per distinct key.
    VertexDeclaration* GetVertexDeclaration(uint32_t wantedChannels, const MeshVertexFormat* second = nullptr);
    // The 32-byte layout that GetVertexDeclaration hands the device.
    void BuildDeclarationLayout(uint32_t restrictedChannels, const MeshVertexFormat* second,
                                ChannelInfo* outChannels) const;

    int GetId() const { return m_Id; }
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    const ChannelInfo* GetChannels() const { return m_Channels; }
    bool IsRenderThread() const { return m_RenderThread; }
    // The highest stream a present channel lives in; -1 with no channel.
    int GetHighestStream() const;
    size_t GetCachedDeclarationCount() const { return m_Declarations.size(); }
    // Drops the keys of declarations that belonged to a device now gone.
    void ForgetVertexDeclarations() { m_Declarations.clear(); }

private:
    struct CachedDeclaration
    {
        uint64_t key;
        VertexDeclaration* declaration;
    };

    VertexDeclaration* CreateVertexDeclaration(uint32_t restrictedChannels, const MeshVertexFormat* second) const;

    int m_Id;
    uint32_t m_ChannelMask;
    ChannelInfo m_Channels[kShaderChannelCount];
    dynamic_array<CachedDeclaration> m_Declarations;
    bool m_RenderThread;
};

class MeshVertexFormatManager
{
public:
    MeshVertexFormatManager();
    ~MeshVertexFormatManager();
    MeshVertexFormatManager(const MeshVertexFormatManager&) = delete;
    MeshVertexFormatManager& operator=(const MeshVertexFormatManager&) = delete;

    // The format of the layout, made on first use; never removed before
    // shut-down, so the pointer stays valid.
    MeshVertexFormat* GetMeshVertexFormat(const ChannelInfo* channels);
    // The format of the mask's channels laid out in one stream in the
    // default formats.
    MeshVertexFormat* GetDefaultMeshVertexFormat(uint32_t channelMask);
    size_t GetFormatCount() const { return m_Formats.size(); }
    // After the device changed: every format asks the new one again, and
    // the formats themselves (and pointers to them) stay.
    void ForgetVertexDeclarations();

private:
    std::map<VertexChannelLayoutKey, MeshVertexFormat*> m_Formats;
    int m_IdCounter = 0;
};

// Made at start-up by its initialisation entry and freed at shut-down.
MeshVertexFormatManager& GetMeshVertexFormatManager();
void InitializeMeshVertexFormatManager();
void CleanupMeshVertexFormatManager();

const int kSharedMeshStreamCount = 4;

class SharedMeshRenderingData
{
public:
    struct Stream
    {
        GfxBuffer* buffer = nullptr;
        uint32_t stride = 0;
    };

    SharedMeshRenderingData() = default;
    ~SharedMeshRenderingData();
    SharedMeshRenderingData(const SharedMeshRenderingData&) = delete;
    SharedMeshRenderingData& operator=(const SharedMeshRenderingData&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the block (made under the VertexData label) with its buffers
    // when the last reference goes.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // Through the device that owns the buffers (GetGfxDevice). A buffer held
    // by another record too is only let go of; the last holder deletes it.
    void CreateIndexBuffer();
    void DeleteIndexBuffer();
    void DeleteVertexBuffer(int stream);
    // Every buffer, and the format pointer.
    void ReleaseBuffers();
    // Holds the other record's buffers and format as well (a record made
    // private while the old one is still drawn from).
    void ShareBuffersOf(const SharedMeshRenderingData& other);
    static bool IsHeldByOthers(const GfxBuffer* buffer);

    GfxBuffer* indexBuffer = nullptr;
    Stream streams[kSharedMeshStreamCount];
    MeshVertexFormat* vertexFormat = nullptr;

private:
    std::atomic<int> m_RefCount{1};
};

inline bool SharedMeshRenderingData::IsHeldByOthers(const GfxBuffer* buffer)
{
    return buffer != nullptr && buffer->GetRecordHolderCount() > 1;
}
