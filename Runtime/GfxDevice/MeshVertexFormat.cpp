/*
 * Interns channel layouts as shared formats, turns them into device vertex declarations on demand,
 * and manages the device buffers of a mesh. A format looks up a declaration by channel mask and
 * second format, and on a miss builds a merged layout and asks the device. The stream numbers
 * chosen there must agree with the order in which the draw binds its buffers. Mesh records are
 * counted in two ways: references to the record itself, and on each buffer the number of records
 * that hold it.
 */
#include "Runtime/GfxDevice/MeshVertexFormat.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <cstring>

namespace
{
// Texture coordinates 0-3 are always kept: a missing set reads a lower one.
const uint32_t kAlwaysWantedTexCoords = 0x78;

// Relies on the four texture coordinate channels being consecutive.
bool IsTexCoordChannel(int channel)
{
    return channel >= kShaderChannelTexCoord0 && channel <= kShaderChannelTexCoord3;
}

MeshVertexFormatManager* gMeshVertexFormatManager = nullptr;

void InitializeMeshVertexFormatManagerEntry(void*)
{
    InitializeMeshVertexFormatManager();
}

void CleanupMeshVertexFormatManagerEntry(void*)
{
    CleanupMeshVertexFormatManager();
}

StaticInitCleanupRegistrar gMeshVertexFormatManagerRegistrar(InitializeMeshVertexFormatManagerEntry,
                                                             CleanupMeshVertexFormatManagerEntry, 0);
} // namespace

MeshVertexFormat::MeshVertexFormat(int id, const ChannelInfo* channels, bool renderThread)
    : m_Id(id), m_ChannelMask(0), m_Declarations(kMemGfxDevice), m_RenderThread(renderThread)
{
    std::memcpy(m_Channels, channels, sizeof(m_Channels));
    // A dimension of 0 marks an absent channel. With only channels 0 and 3 present the mask is
    // 0x09.
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if (m_Channels[channel].dimension != 0)
            m_ChannelMask |= 1u << channel;
}

int MeshVertexFormat::GetHighestStream() const
{
    // With no channel the result stays -1, so a caller that adds 1 starts numbering at stream 0.
    int highest = -1;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if (m_Channels[channel].dimension != 0 && int(m_Channels[channel].stream) > highest)
            highest = m_Channels[channel].stream;
    return highest;
}

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(uint32_t wantedChannels, const MeshVertexFormat* second)
{
    // Wanted bits outside these masks are dropped before the lookup, so requests that differ only
    // in them share one cached declaration. Texture coordinate bits stay even when the format
    // lacks them, because the layout can fill them from a lower set.
    const uint32_t restricted =
        wantedChannels & (uint32_t(GetGraphicsCaps().defaultStreamChannels) | m_ChannelMask | kAlwaysWantedTexCoords);
    // The second format's ID fills the upper half and the mask the lower: ID 5 with mask 0x09
    // gives 0x0000000500000009. The manager's IDs start at 1, so an upper half of 0 means no
    // second format.
    const uint64_t key = (second != nullptr ? uint64_t(uint32_t(second->GetId())) << 32 : 0) | restricted;
    CachedDeclaration* it = std::lower_bound(m_Declarations.begin(), m_Declarations.end(), key,
                                             [](const CachedDeclaration& entry, uint64_t k) { return entry.key < k; });
    if (it != m_Declarations.end() && it->key == key)
        return it->declaration;
    VertexDeclaration* declaration = CreateVertexDeclaration(restricted, second);
    // The search position is also the place that keeps the array sorted. It is still valid here
    // because building the declaration does not touch the array.
    m_Declarations.insert(it, CachedDeclaration{key, declaration});
    return declaration;
}

void MeshVertexFormat::BuildDeclarationLayout(uint32_t restricted, const MeshVertexFormat* second,
                                              ChannelInfo* out) const
{
    // Channels that nothing fills below keep dimension 0 and so count as absent.
    std::memset(out, 0, sizeof(ChannelInfo) * kShaderChannelCount);
    const int highest = GetHighestStream();
    int nextStream = highest + 1;

    ChannelInfo secondChannels[kShaderChannelCount] = {};
    if (second != nullptr)
    {
        std::memcpy(secondChannels, second->GetChannels(), sizeof(secondChannels));
        // The second format's streams are numbered on from the first's. If the first uses streams
        // 0 and 1 and the second does too, the second's become 2 and 3, and default streams start
        // at 4.
        for (ChannelInfo& info : secondChannels)
            if (info.dimension != 0)
                info.stream = uint8_t(info.stream + nextStream);
        nextStream = highest + second->GetHighestStream() + 2;
    }

    const uint32_t available = m_ChannelMask | (second != nullptr ? second->m_ChannelMask : 0u);
    const uint32_t defaultChannels = GetGraphicsCaps().GetDefaultStreamChannels(restricted, available);
    // Default stream for normal and tangent, and for every other channel;
    // each numbered on first use.
    int defaultStreams[2] = {-1, -1};
    const ChannelInfo* lastTexCoord = nullptr;
    // Stops once the channel's bit exceeds the mask, since no higher bit can be set; an empty mask
    // skips the loop.
    for (int channel = 0; channel < kShaderChannelCount && (1u << channel) <= restricted; ++channel)
    {
        // Where both formats have the channel, the second one wins.
        const ChannelInfo* candidate = &m_Channels[channel];
        if (second != nullptr && secondChannels[channel].dimension != 0)
            candidate = &secondChannels[channel];
        // Noted before the test for wanted channels, so a set the shader does not read can still
        // stand in for a higher one that it does.
        if (candidate->dimension != 0 && IsTexCoordChannel(channel))
            lastTexCoord = candidate;
        if ((restricted & (1u << channel)) == 0)
            continue;
        // Sources are tried in order: a real channel, the nearest lower texture coordinate, then a
        // default stream. A mesh with only set 0 thus feeds a shader that wants sets 0 and 1 from
        // the same data, and no default stream is used up for set 1.
        if (candidate->dimension != 0)
            out[channel] = *candidate;
        else if (IsTexCoordChannel(channel) && lastTexCoord != nullptr)
            out[channel] = *lastTexCoord;
        else if ((defaultChannels & (1u << channel)) != 0)
        {
            const bool normalOrTangent = channel == kShaderChannelNormal || channel == kShaderChannelTangent;
            // Slot 1 serves normal and tangent, slot 0 the rest. Whichever group is met first
            // takes the lower number: after a highest stream of 0, the two get streams 1 and 2.
            int& stream = defaultStreams[normalOrTangent ? 1 : 0];
            if (stream < 0)
                stream = nextStream++;
            out[channel].stream = uint8_t(stream);
            // Normal and colour read the first word of the 8-byte element.
            out[channel].offset = (channel == kShaderChannelNormal || channel == kShaderChannelColor) ? 0 : 4;
            out[channel].format = kChannelFormatColor;
            out[channel].dimension = 4;
        }
    }
}

VertexDeclaration* MeshVertexFormat::CreateVertexDeclaration(uint32_t restricted, const MeshVertexFormat* second) const
{
    ChannelLayout layout;
    BuildDeclarationLayout(restricted, second, layout.channels);
    if (!IsGfxDeviceCreated())
        return nullptr;
    // A format made for the render thread has to ask the real device; the manager creates its
    // formats with this flag off.
    GfxDevice& device = m_RenderThread ? GetRealGfxDevice() : GetGfxDevice();
    return device.GetVertexDeclaration(layout);
}

MeshVertexFormatManager::MeshVertexFormatManager() {}

MeshVertexFormatManager::~MeshVertexFormatManager()
{
    // The formats are owned here, but the declarations they point to belong to the device and are
    // not freed.
    for (auto& entry : m_Formats)
        QUELT_DELETE(entry.second, kMemGeometry);
}

MeshVertexFormat* MeshVertexFormatManager::GetMeshVertexFormat(const ChannelInfo* channels)
{
    VertexChannelLayoutKey key;
    std::memcpy(key.channels, channels, sizeof(key.channels));
    auto it = m_Formats.lower_bound(key);
    // lower_bound has ruled out a smaller key, so this one comparison proves equality. On a miss
    // the same position serves as the insertion hint.
    if (it != m_Formats.end() && !(key < it->first))
        return it->second;
    // Counting up before use keeps ID 0 free, which declaration keys need to express "no second
    // format".
    MeshVertexFormat* format = QUELT_NEW(MeshVertexFormat, kMemGeometry)(++m_IdCounter, channels, false);
    m_Formats.emplace_hint(it, key, format);
    return format;
}

void MeshVertexFormatManager::ForgetVertexDeclarations()
{
    for (auto& entry : m_Formats)
        entry.second->ForgetVertexDeclarations();
}

MeshVertexFormat* MeshVertexFormatManager::GetDefaultMeshVertexFormat(uint32_t channelMask)
{
    ChannelInfo channels[kShaderChannelCount];
    LayoutChannelsInOneStream(channelMask, kDefaultVertexChannelsLayout, channels);
    return GetMeshVertexFormat(channels);
}

MeshVertexFormatManager& GetMeshVertexFormatManager()
{
    // Code that runs before the start-up entry (tests of single units) still
    // gets the one instance.
    if (gMeshVertexFormatManager == nullptr)
        InitializeMeshVertexFormatManager();
    return *gMeshVertexFormatManager;
}

void InitializeMeshVertexFormatManager()
{
    // An early GetMeshVertexFormatManager call may have made the instance before the start-up
    // entry runs; replacing it would lose formats that are already handed out.
    if (gMeshVertexFormatManager == nullptr)
        gMeshVertexFormatManager = QUELT_NEW(MeshVertexFormatManager, kMemGeometry)();
}

void CleanupMeshVertexFormatManager()
{
    if (gMeshVertexFormatManager == nullptr)
        return;
    // Frees the formats too, so format pointers kept elsewhere dangle from here on. ReleaseBuffers
    // can still run later, as it only nulls its pointer.
    QUELT_DELETE(gMeshVertexFormatManager, kMemGeometry);
    gMeshVertexFormatManager = nullptr;
}

SharedMeshRenderingData::~SharedMeshRenderingData()
{
    ReleaseBuffers();
}

void SharedMeshRenderingData::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier writes visible before the record is
    // deleted.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        QUELT_DELETE(this, kMemVertexData);
}

void SharedMeshRenderingData::CreateIndexBuffer()
{
    // Keeps an existing buffer, so a repeated call neither leaks nor replaces it.
    if (indexBuffer == nullptr)
        indexBuffer = GetGfxDevice().CreateIndexBuffer();
}

void SharedMeshRenderingData::DeleteIndexBuffer()
{
    if (indexBuffer == nullptr)
        return;
    // True only for the last holder. The pointer is nulled either way, so this record cannot let
    // go of the same buffer twice.
    if (indexBuffer->ReleaseRecordHolder())
        GetGfxDevice().DeleteBuffer(indexBuffer);
    indexBuffer = nullptr;
}

void SharedMeshRenderingData::ShareBuffersOf(const SharedMeshRenderingData& other)
{
    // Lets go of this record's own buffers first so their holder counts stay right. The other
    // record must not be this one, since its buffers would be gone before they are copied.
    ReleaseBuffers();
    indexBuffer = other.indexBuffer;
    if (indexBuffer != nullptr)
        indexBuffer->AddRecordHolder();
    for (int stream = 0; stream < kSharedMeshStreamCount; ++stream)
    {
        streams[stream] = other.streams[stream];
        // Each shared buffer gains a holder, so the two records can be released in either order.
        if (streams[stream].buffer != nullptr)
            streams[stream].buffer->AddRecordHolder();
    }
    vertexFormat = other.vertexFormat;
}

void SharedMeshRenderingData::DeleteVertexBuffer(int stream)
{
    if (stream < 0 || stream >= kSharedMeshStreamCount)
        return;
    Stream& entry = streams[stream];
    if (entry.buffer != nullptr && entry.buffer->ReleaseRecordHolder())
        GetGfxDevice().DeleteBuffer(entry.buffer);
    entry.buffer = nullptr;
    entry.stride = 0;
}

void SharedMeshRenderingData::ReleaseBuffers()
{
    // Without a device its buffers went with it: only the pointers remain.
    if (IsGfxDeviceCreated())
    {
        DeleteIndexBuffer();
        for (int stream = 0; stream < kSharedMeshStreamCount; ++stream)
            DeleteVertexBuffer(stream);
    }
    // These resets matter when the device is gone and the deletes above were skipped; otherwise
    // the pointers are already null.
    indexBuffer = nullptr;
    for (Stream& entry : streams)
        entry = Stream();
    // With a null format, GetMeshBuffers reports that there is nothing to draw.
    vertexFormat = nullptr;
}
