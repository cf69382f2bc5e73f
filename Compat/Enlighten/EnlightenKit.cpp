// The kit's streams, allocator and report handler, the directionality
// image, the block readers and their queries, dynamic materials, and the
// systems and probe sets. Threads as EnlightenKit.h says of each.
#include "Compat/Enlighten/EnlightenKit.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
namespace Geo
{
namespace
{
AnsiAllocator gDefaultAllocator;
// Null selects gDefaultAllocator, so allocation works before SetGeoAllocator is called, and
// passing null there goes back to the default.
std::atomic<IGeoAllocator*> gAllocator{nullptr};
std::atomic<GeoReportHandler> gReportHandler{nullptr};
} // namespace

GeoGuid GuidFromBytes(const void* sixteenBytes)
{
    // Bytes 0 to 7 become a and bytes 8 to 15 become b, in host order. Copying avoids any demand
    // on the alignment of the source, which is usually a header's byte array.
    GeoGuid guid;
    std::memcpy(&guid.a, sixteenBytes, 8);
    std::memcpy(&guid.b, static_cast<const uint8_t*>(sixteenBytes) + 8, 8);
    return guid;
}

void* AnsiAllocator::Allocate(size_t size, size_t alignment)
{
    // posix_memalign refuses an alignment smaller than a pointer, so a request for 4 is raised to
    // 8 on a 64-bit build. The caller must still pass a power of two.
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    // A request for nothing still yields a real pointer, so null from this allocator means failure
    // alone. ReadVisibilityData depends on that for empty data.
    if (size == 0)
        size = 1;
    void* memory = nullptr;
    return posix_memalign(&memory, alignment, size) == 0 ? memory : nullptr;
}

void AnsiAllocator::Free(void* memory)
{
    std::free(memory);
}

void SetGeoAllocator(IGeoAllocator* allocator)
{
    // GeoAlignedFree uses whichever allocator is set at the time of the free, not the one that
    // made the block. Change the allocator only while no block from the previous one is still
    // held.
    gAllocator.store(allocator);
}

IGeoAllocator* GetGeoAllocator()
{
    IGeoAllocator* allocator = gAllocator.load();
    return allocator != nullptr ? allocator : &gDefaultAllocator;
}

void* GeoAlignedMalloc(size_t size, size_t alignment)
{
    return GetGeoAllocator()->Allocate(size, alignment);
}

void GeoAlignedFree(void* memory)
{
    if (memory != nullptr)
        GetGeoAllocator()->Free(memory);
}

void SetGeoReportHandler(GeoReportHandler handler)
{
    gReportHandler.store(handler);
}

void GeoReport(const char* format, ...)
{
    // Longer messages are cut to 511 characters and a terminator. The handler receives this stack
    // buffer, so it must copy the text if it wants it after returning.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (GeoReportHandler handler = gReportHandler.load())
        handler(text);
    else
        std::fputs(text, stderr);
}

namespace
{
uint32_t FourCC(const char* text)
{
    // The first character lands in the low byte, matching four file bytes read straight into a
    // uint32_t on a little-endian machine: "FORM" gives 0x4D524F46. The uint8_t casts keep
    // characters above 127 from sign-extending over the others.
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

bool ReadU32(IGeoStream& stream, uint32_t& value)
{
    return stream.Read(&value, 4, 1) == 1;
}

// A length past the stream's end cannot be read; refused before allocating.
bool FitsStream(const IGeoStream& stream, uint64_t length)
{
    // A negative number of bytes left lets any length through, so the caller must still check that
    // its Read delivered everything.
    const int64_t left = stream.GetBytesLeft();
    return left < 0 || length <= uint64_t(left);
}
} // namespace

GeoRGBXTexture* GeoRGBXTexture::Create()
{
    return GeoNew<GeoRGBXTexture>();
}

void GeoRGBXTexture::Clear()
{
    GeoAlignedFree(m_Texels);
    m_Texels = nullptr;
    m_Width = m_Height = 0;
}

void GeoRGBXTexture::Release()
{
    // Frees the texels and then the object itself, which Create made with GeoNew; the pointer is
    // dead afterwards.
    Clear();
    GeoDelete(this);
}

bool GeoRGBXTexture::Load(IGeoStream& stream, uint32_t)
{
    // Old texels go before anything is read, so every false return leaves no texels and a zero
    // size, never the previous image.
    Clear();
    uint32_t id = 0, size = 0, type = 0;
    if (!ReadU32(stream, id) || !ReadU32(stream, size) || id != FourCC("FORM") || size < 4 || !ReadU32(stream, type) ||
        type != FourCC("RTEX"))
    {
        GeoReport("Stream is not a GeoRGBXTexture object\n");
        return false;
    }
    // The form's size counts from its type word, which has just been read, hence the step back by
    // 4. A form starting at 0 with size 100 has the position at 12 here and ends at 108.
    const int64_t end = stream.GetPosition() - 4 + int64_t(size);
    bool haveBody = false;
    // A chunk needs 8 bytes for its name and size, so a shorter tail ends the walk without an
    // error.
    while (stream.GetPosition() + 8 <= end)
    {
        uint32_t chunk = 0, chunkSize = 0;
        if (!ReadU32(stream, chunk) || !ReadU32(stream, chunkSize))
            break;
        // Remembered so that the end of the chunk can be found however much of it the branches
        // below read.
        const int64_t chunkStart = stream.GetPosition();
        if (chunkStart + int64_t(chunkSize) > end || !FitsStream(stream, chunkSize))
        {
            Clear();
            return false;
        }
        if (chunk == FourCC("VERS") && chunkSize >= 4)
        {
            if (!ReadU32(stream, m_Version))
                break;
        }
        else if (chunk == FourCC("BODY") && chunkSize >= 16)
        {
            int32_t header[4];
            if (stream.Read(header, 4, 4) != 4)
                break;
            // The count is held against the chunk's bytes before it is
            // multiplied: two int32 sides make a count whose four bytes a
            // texel would overflow 64 bits.
            if (header[0] < 0 || header[1] < 0)
            {
                Clear();
                return false;
            }
            const uint64_t texels = uint64_t(header[0]) * uint64_t(header[1]);
            // The first 16 bytes are the body's header. A 32-byte chunk leaves room for (32 - 16)
            // / 4 = 4 texels, so 2 x 2 passes and 3 x 2 is refused.
            if (texels > (uint64_t(chunkSize) - 16) / 4)
            {
                Clear();
                return false;
            }
            // A form may hold more than one BODY; the last one wins, and the earlier texels are
            // freed here instead of leaking.
            GeoAlignedFree(m_Texels);
            m_Texels = static_cast<uint8_t*>(GeoAlignedMalloc(size_t(texels * 4), 16));
            if (m_Texels == nullptr || stream.Read(m_Texels, 4, size_t(texels)) != size_t(texels))
            {
                Clear();
                return false;
            }
            // The size is set only once the texels are in, so it never describes a buffer that was
            // not filled.
            m_Width = header[0];
            m_Height = header[1];
            m_Extra[0] = uint32_t(header[2]);
            m_Extra[1] = uint32_t(header[3]);
            haveBody = true;
        }
        else if (chunk != FourCC("VERS") && chunk != FourCC("BODY"))
        {
            // Unknown chunks are reported and skipped, not refused. A VERS or BODY too short for
            // its branch is skipped without a report. Printing from the low byte up gives the name
            // in file order.
            GeoReport("Unknown block : %c%c%c%c\n", char(chunk), char(chunk >> 8), char(chunk >> 16),
                      char(chunk >> 24));
        }
        // Moves to the chunk's declared end, passing over unread payload and any bytes after the
        // texels. Without it the next chunk header would be read from the middle of this one.
        stream.SetPosition(chunkStart + int64_t(chunkSize));
    }
    // The breaks above also arrive here, so a failed read is judged by the stream's state and by
    // whether a BODY was complete.
    if (!haveBody || !stream.IsOk())
    {
        Clear();
        return false;
    }
    return true;
}
} // namespace Geo

namespace Enlighten
{
using Geo::GeoAlignedFree;
using Geo::GeoAlignedMalloc;
using Geo::IGeoStream;

namespace
{
void FreeBlocks(DataBlock* blocks, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // GeoAlignedFree ignores null, so blocks that were skipped, empty or never reached need no
        // special case.
        GeoAlignedFree(blocks[i].m_Data);
        blocks[i].m_Data = nullptr;
    }
}

template <class Structure, int BlockCount>
Structure* ReadBlockContainer(IGeoStream& stream, uint32_t version, uint32_t sections, bool checkOk)
{
    // Reads what EnlightenData::BlockContainer writes: magic, version, header, then BlockCount
    // blocks. The structure and each loaded block are separate allocations owned by the caller, to
    // be freed by FreeBlockContainer with the same BlockCount.
    uint32_t magic = 0, stored = 0;
    if (stream.Read(&magic, 4, 1) != 1 || stream.Read(&stored, 4, 1) != 1 || magic != kBlockContainerMagic ||
        stored != version)
        return nullptr;
    Structure* structure = static_cast<Structure*>(GeoAlignedMalloc(sizeof(Structure), 16));
    if (structure == nullptr)
        return nullptr;
    // Null block pointers let the failure path below free every block, including those the loop
    // never reached.
    std::memset(static_cast<void*>(structure), 0, sizeof(Structure));
    bool ok = stream.Read(structure->m_Header, sizeof(structure->m_Header), 1) == 1;
    for (int i = 0; ok && i < BlockCount; ++i)
    {
        DataBlock& block = structure->m_Blocks[i];
        ok = stream.Read(&block.m_Tag, 2, 1) == 1 && stream.Read(&block.m_Flags, 2, 1) == 1 &&
             stream.Read(&block.m_Length, 4, 1) == 1 && Geo::FitsStream(stream, block.m_Length);
        if (!ok)
            break;
        // Apart from kAllSections, sections is one more than the number of leading blocks to load:
        // 3 loads blocks 0 and 1 and skips the rest.
        const bool wanted = sections == kAllSections || uint32_t(i) + 1 < sections;
        if (!wanted)
        {
            // A skipped block keeps its length but has null data, so users of a block must test
            // m_Data and not rely on m_Length. Skipping still has to move past the payload to
            // reach the next block's header.
            stream.SetPosition(stream.GetPosition() + int64_t(block.m_Length));
            continue;
        }
        if (block.m_Length == 0)
            continue;
        block.m_Data = GeoAlignedMalloc(block.m_Length, 16);
        ok = block.m_Data != nullptr && stream.Read(block.m_Data, 1, block.m_Length) == block.m_Length;
    }
    // A short structure is refused whether or not the kind checks the
    // stream afterwards: its blocks would be missing or partly read.
    if (!ok || (checkOk && !stream.IsOk()))
    {
        FreeBlocks(structure->m_Blocks, BlockCount);
        GeoAlignedFree(structure);
        return nullptr;
    }
    return structure;
}

template <class Structure, int BlockCount> void FreeBlockContainer(Structure* structure)
{
    if (structure == nullptr)
        return;
    FreeBlocks(structure->m_Blocks, BlockCount);
    GeoAlignedFree(structure);
}

int32_t HeaderInt(const uint8_t* header, size_t offset)
{
    int32_t value;
    // The header is a plain byte array, so the value is copied out rather than read through a cast
    // pointer.
    std::memcpy(&value, header + offset, 4);
    return value;
}
} // namespace

namespace
{
// The position of the first value that is not finite, or -1. Our solver's
// float data must be finite: a NaN would pass every clamp of the output.
int64_t FirstNonFinite(const void* data, size_t bytes)
{
    if (data == nullptr)
        return -1;
    // A tail too short for a whole float is ignored: 10 bytes mean 2 floats are checked.
    const size_t count = bytes / sizeof(float);
    for (size_t i = 0; i < count; ++i)
    {
        float value;
        std::memcpy(&value, static_cast<const uint8_t*>(data) + i * sizeof(float), sizeof(float));
        if (!std::isfinite(value))
            return int64_t(i);
    }
    return -1;
}

// Frees and refuses a structure whose float block (or header floats) holds
// a value that is not finite, naming the kind and the value's place.
template <class Structure, int BlockCount>
Structure* RefuseNonFinite(Structure* structure, const char* kind, size_t headerOffset, size_t headerBytes)
{
    // Null means the read already failed, so it is passed on without a report.
    if (structure == nullptr)
        return nullptr;
    int64_t at = FirstNonFinite(structure->m_Header + headerOffset, headerBytes);
    const char* where = "header";
    if (at < 0)
    {
        // A block left out through sections has null data and counts as finite, so a partly loaded
        // structure passes.
        at = FirstNonFinite(structure->m_Blocks[0].m_Data, structure->m_Blocks[0].m_Length);
        where = "first block";
    }
    if (at < 0)
        return structure;
    Geo::GeoReport("%s holds a value that is not finite (float %lld of its %s)\n", kind, static_cast<long long>(at),
                   where);
    FreeBlockContainer<Structure, BlockCount>(structure);
    return nullptr;
}
} // namespace

InputWorkspace* ReadInputWorkspace(IGeoStream& stream, uint32_t sections)
{
    // No header floats are checked, because this header starts with an integer count, and a count
    // of -1 has the bits of a NaN. GetNumberOfPointsInInputWorkspace deals with bad counts.
    return RefuseNonFinite<InputWorkspace, 5>(
        ReadBlockContainer<InputWorkspace, 5>(stream, kInputWorkspaceVersion, sections, true), "Input workspace", 0, 0);
}
RadSystemCore* ReadRadSystemCore(IGeoStream& stream, uint32_t sections)
{
    // The header's floats are the system's surface point and normal.
    return RefuseNonFinite<RadSystemCore, 4>(
        ReadBlockContainer<RadSystemCore, 4>(stream, kSystemCoreVersion, sections, true), "System core", 24, 24);
}
RadProbeSetCore* ReadRadProbeSetCore(IGeoStream& stream, uint32_t sections)
{
    // The header holds a guid and a count, whose bits may look like a NaN, so only the first
    // block, the coefficients, is checked.
    return RefuseNonFinite<RadProbeSetCore, 6>(
        ReadBlockContainer<RadProbeSetCore, 6>(stream, kProbeSetCoreVersion, sections, true), "Probe-set core", 0, 0);
}
ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(IGeoStream& stream)
{
    return ReadBlockContainer<ClusterAlbedoWorkspaceMaterialData, 3>(stream, kMaterialDataVersion, kAllSections, true);
}

void* ReadVisibilityData(IGeoStream& stream, uint32_t* lengthOut)
{
    // The layout is a 32-bit length followed by that many bytes. lengthOut is written only on
    // success, and the caller frees the result with FreeVisibilityData.
    uint32_t length = 0;
    if (stream.Read(&length, 4, 1) != 1 || !Geo::FitsStream(stream, length))
        return nullptr;
    void* data = GeoAlignedMalloc(length, 16);
    if (data == nullptr)
        return nullptr;
    if ((length > 0 && stream.Read(data, 1, length) != length) || !stream.IsOk())
    {
        GeoAlignedFree(data);
        return nullptr;
    }
    if (lengthOut != nullptr)
        *lengthOut = length;
    return data;
}

void FreeInputWorkspace(InputWorkspace* workspace)
{
    FreeBlockContainer<InputWorkspace, 5>(workspace);
}
void FreeRadSystemCore(RadSystemCore* core)
{
    FreeBlockContainer<RadSystemCore, 4>(core);
}
void FreeRadProbeSetCore(RadProbeSetCore* core)
{
    FreeBlockContainer<RadProbeSetCore, 6>(core);
}
void FreeClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData* data)
{
    FreeBlockContainer<ClusterAlbedoWorkspaceMaterialData, 3>(data);
}
void FreeVisibilityData(void* data)
{
    GeoAlignedFree(data);
}

Geo::GeoGuid GetSystemGuid(const RadSystemCore& core)
{
    // The guid fills the first 16 bytes of the header, as it does for probe sets below.
    return Geo::GuidFromBytes(core.m_Header);
}
Geo::GeoGuid GetProbeSetGuid(const RadProbeSetCore& core)
{
    return Geo::GuidFromBytes(core.m_Header);
}

bool GetTextureSize(const RadSystemCore* core, int kind, int* width, int* height)
{
    *width = *height = -1;
    if (core == nullptr)
        return false;
    // Both sides come from the file, so they are checked against the radiance block at 12 bytes a
    // texel: 64 x 32 needs 24576 bytes. A core loaded without that block fails too. On failure the
    // outputs keep the -1 set above.
    const int32_t w = HeaderInt(core->m_Header, 16);
    const int32_t h = HeaderInt(core->m_Header, 20);
    // At most 4096 texels a side; the radiance block holds every texel.
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096 ||
        uint64_t(core->m_Blocks[0].m_Length) < uint64_t(w) * uint64_t(h) * 12 || core->m_Blocks[0].m_Data == nullptr)
        return false;
    // Albedo is half the output size, rounded down but at least 1: a 5 x 1 system gives 2 x 1.
    if (kind == kAlbedoTexture)
    {
        *width = std::max(1, w / 2);
        *height = std::max(1, h / 2);
    }
    else
    {
        *width = w;
        *height = h;
    }
    return true;
}

int GetProbeCount(const RadProbeSetCore& core)
{
    const int32_t count = HeaderInt(core.m_Header, 16);
    // A probe takes 48 bytes, 12 floats, and the count is capped by what the block holds: a header
    // saying 10 over 96 bytes gives 2. Without the block the answer is 0.
    const uint64_t fits = core.m_Blocks[0].m_Data != nullptr ? core.m_Blocks[0].m_Length / 48 : 0;
    return count < 0 ? 0 : int(std::min<uint64_t>(uint64_t(count), fits));
}

int GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace)
{
    if (workspace == nullptr)
        return 0;
    const int32_t count = HeaderInt(workspace->m_Header, 0);
    // A negative count or one above 16777216 is treated as no points at all, which also bounds the
    // buffer sizes computed from it.
    return count < 0 || count > (1 << 24) ? 0 : count;
}

int GetInputWorkspacePointRecordCount(const InputWorkspace* workspace)
{
    if (workspace == nullptr || workspace->m_Blocks[0].m_Data == nullptr)
        return 0;
    // A record takes 24 bytes, six floats. There may be fewer records than points: 5 points over
    // 72 bytes give 3 records.
    return int(std::min<uint64_t>(uint64_t(GetNumberOfPointsInInputWorkspace(workspace)),
                                  workspace->m_Blocks[0].m_Length / 24));
}

size_t CalcInputLightingBufferSize(const InputWorkspace* workspace)
{
    // One entry of four floats per record, plus a last one shared by all points without a record:
    // 3 records need 64 bytes.
    return (size_t(GetInputWorkspacePointRecordCount(workspace)) + 1) * 16;
}

bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, InputWorkspaceDebugPoint* point, int index)
{
    if (workspace == nullptr || point == nullptr || index < 0 || index >= GetNumberOfPointsInInputWorkspace(workspace))
        return false;
    *point = InputWorkspaceDebugPoint();
    // A point without a record still succeeds, with the values of a default
    // InputWorkspaceDebugPoint.
    if (index < GetInputWorkspacePointRecordCount(workspace))
    {
        const float* record = static_cast<const float*>(workspace->m_Blocks[0].m_Data) + size_t(index) * 6;
        std::memcpy(point->m_Position, record, 12);
        std::memcpy(point->m_Normal, record + 3, 12);
    }
    return true;
}

bool GetInputWorkspaceLitDebugPoint(const InputWorkspace* workspace, float lit[4], int index, const void* inputLighting)
{
    if (workspace == nullptr || lit == nullptr || inputLighting == nullptr || index < 0 ||
        index >= GetNumberOfPointsInInputWorkspace(workspace))
        return false;
    // With 3 records, points 0 to 2 read their own entries and any later point reads entry 3, the
    // shared one. The buffer must therefore have the size CalcInputLightingBufferSize gives.
    const int entry = std::min(index, GetInputWorkspacePointRecordCount(workspace));
    std::memcpy(lit, static_cast<const float*>(inputLighting) + size_t(entry) * 4, 16);
    return true;
}

namespace
{
struct DynamicInstance
{
    Geo::GeoGuid m_Instance;
    float m_Colour[3];
    int32_t m_Used;
};
// Lives in memory the caller provides and is set up by zeroing, so it must stay plain data without
// constructors or pointers to own. Entries fill from the front, and m_Count says how many are
// taken.
struct DynamicMaterialWorkspace
{
    int32_t m_Count;
    int32_t m_Reserved[3];
    DynamicInstance m_Instances[kMaxDynamicInstances];
};

DynamicInstance* FindDynamicInstance(void* workspace, const Geo::GeoGuid& instance)
{
    DynamicMaterialWorkspace* dynamic = static_cast<DynamicMaterialWorkspace*>(workspace);
    // The count is clamped to the array, so a damaged workspace cannot send the search past its
    // end.
    const int count = std::min(std::max(dynamic->m_Count, 0), kMaxDynamicInstances);
    for (int i = 0; i < count; ++i)
        if (dynamic->m_Instances[i].m_Used != 0 && dynamic->m_Instances[i].m_Instance == instance)
            return &dynamic->m_Instances[i];
    return nullptr;
}

// The mean of the covered texels (alpha above 0), bytes to 0..1 clamped to
// the maximum; zero when nothing is covered.
bool MeanOfTexels(const AlbedoTextureParameters& texture, float maximum, float out[3])
{
    out[0] = out[1] = out[2] = 0.0f;
    // Rows may be padded, so m_RowBytes can exceed four bytes a texel; a smaller value would make
    // rows overlap and is refused.
    if (texture.m_Texels == nullptr || texture.m_Width <= 0 || texture.m_Height <= 0 ||
        texture.m_RowBytes < texture.m_Width * 4)
        return false;
    double sum[3] = {0, 0, 0};
    // Transparent texels add to neither the sum nor the count: reds of 255 and 51 beside one
    // transparent texel average (1.0 + 0.2) / 2 = 0.6.
    size_t covered = 0;
    for (int y = 0; y < texture.m_Height; ++y)
    {
        const uint8_t* row = texture.m_Texels + size_t(y) * size_t(texture.m_RowBytes);
        for (int x = 0; x < texture.m_Width; ++x)
        {
            const uint8_t* texel = row + x * 4;
            if (texel[3] == 0)
                continue;
            ++covered;
            for (int c = 0; c < 3; ++c)
                sum[c] += std::min(float(texel[c]) / 255.0f, maximum);
        }
    }
    if (covered > 0)
        for (int c = 0; c < 3; ++c)
            out[c] = float(sum[c] / double(covered));
    return true;
}

void WriteEmission(const DynamicMaterialWorkspace& dynamic, float* buffer)
{
    // buffer[4..6] hold the texels' mean.
    for (int c = 0; c < 3; ++c)
        buffer[c] = buffer[4 + c];
    // The result is rebuilt from the stored mean on each call, so repeated updates do not pile up:
    // a mean of 0.2 with instance colours 0.5 and 0.1 gives 0.8 every time. The sum is not limited
    // to the texture's maximum.
    const int count = std::min(std::max(dynamic.m_Count, 0), kMaxDynamicInstances);
    for (int i = 0; i < count; ++i)
        if (dynamic.m_Instances[i].m_Used != 0)
            for (int c = 0; c < 3; ++c)
                buffer[c] += dynamic.m_Instances[i].m_Colour[c];
    buffer[3] = 1.0f;
}
} // namespace

size_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* data)
{
    return data != nullptr ? sizeof(DynamicMaterialWorkspace) : 0;
}
void* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* data, void* memory)
{
    if (data == nullptr || memory == nullptr)
        return nullptr;
    // The memory stays the caller's and must hold CalcDynamicMaterialWorkspaceSize bytes. Zeroing
    // sets the count to 0, so no instance exists yet.
    std::memset(memory, 0, sizeof(DynamicMaterialWorkspace));
    return memory;
}
size_t CalcAlbedoBufferSize(const InputWorkspace* workspace)
{
    // A head of eight floats and then 16 bytes a point: 10 points need 192 bytes. WriteEmission
    // uses the head up to float 6, so it must not shrink below seven floats.
    return workspace != nullptr ? 32 + size_t(GetNumberOfPointsInInputWorkspace(workspace)) * 16 : 0;
}
void* CreateAlbedoBuffer(const InputWorkspace* workspace, void* memory)
{
    if (workspace == nullptr || memory == nullptr)
        return nullptr;
    // Clears the full calculated size, so the memory must be at least that large for this same
    // workspace.
    std::memset(memory, 0, CalcAlbedoBufferSize(workspace));
    return memory;
}
size_t CalcEmissiveBufferSize(const InputWorkspace* workspace)
{
    return CalcAlbedoBufferSize(workspace);
}
void* CreateEmissiveBuffer(const InputWorkspace* workspace, void* memory)
{
    return CreateAlbedoBuffer(workspace, memory);
}

bool InitialiseAlbedoBufferFromTexture(void* workspace, const ClusterAlbedoWorkspaceMaterialData* data,
                                       const AlbedoTextureParameters& texture, int, void* albedoBuffer)
{
    if (workspace == nullptr || data == nullptr || albedoBuffer == nullptr)
        return false;
    float mean[3];
    // The mean goes to a local first, so a refused texture leaves the buffer as it was.
    if (!MeanOfTexels(texture, 1.0f, mean))
        return false;
    float* buffer = static_cast<float*>(albedoBuffer);
    for (int c = 0; c < 3; ++c)
        buffer[c] = mean[c];
    buffer[3] = 1.0f;
    return true;
}

bool InitialiseEmissiveBufferFromTexture(void* workspace, const ClusterAlbedoWorkspaceMaterialData* data,
                                         const AlbedoTextureParameters& texture, float fixedPointMaximum, int,
                                         void* emissiveBuffer)
{
    // Written as a negated comparison so that a NaN maximum is refused along with zero and
    // negative ones.
    if (workspace == nullptr || data == nullptr || emissiveBuffer == nullptr || !(fixedPointMaximum > 0.0f))
        return false;
    float mean[3];
    if (!MeanOfTexels(texture, fixedPointMaximum, mean))
        return false;
    // The mean is stored in floats 4 to 6 before WriteEmission runs, since that reads it from
    // there. Later updates can then add new instance colours without the texture.
    float* buffer = static_cast<float*>(emissiveBuffer);
    for (int c = 0; c < 3; ++c)
        buffer[4 + c] = mean[c];
    WriteEmission(*static_cast<const DynamicMaterialWorkspace*>(workspace), buffer);
    return true;
}

bool UpdateAlbedoBuffer(void* workspace, const ClusterAlbedoWorkspaceMaterialData* data, void* albedoBuffer)
{
    // Instance colours only affect emission, so there is nothing to recompute and only the
    // arguments are checked.
    return workspace != nullptr && data != nullptr && albedoBuffer != nullptr;
}

bool UpdateEmissiveBuffer(void* workspace, const ClusterAlbedoWorkspaceMaterialData* data, void* emissiveBuffer)
{
    if (workspace == nullptr || data == nullptr || emissiveBuffer == nullptr)
        return false;
    // SetMaterialEmissiveColour changes the workspace alone; its colours reach the buffer only
    // when this is called afterwards.
    WriteEmission(*static_cast<const DynamicMaterialWorkspace*>(workspace), static_cast<float*>(emissiveBuffer));
    return true;
}

size_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* data)
{
    return data != nullptr ? 16 : 0;
}

bool InitialiseMaterialEmissiveAsDynamic(void* workspace, const ClusterAlbedoWorkspaceMaterialData* data,
                                         const Geo::GeoGuid& instance, const Geo::GeoGuid&, const Geo::GeoGuid&,
                                         void* lookupWorkspace)
{
    if (workspace == nullptr || data == nullptr || lookupWorkspace == nullptr)
        return false;
    // Registering an instance again keeps its colour and takes no second slot. This comes before
    // the check for a full table, so a repeat succeeds even then. Only the instance guid
    // identifies an entry; the other two guids are ignored.
    if (FindDynamicInstance(workspace, instance) != nullptr)
        return true;
    DynamicMaterialWorkspace* dynamic = static_cast<DynamicMaterialWorkspace*>(workspace);
    if (dynamic->m_Count < 0 || dynamic->m_Count >= kMaxDynamicInstances)
        return false;
    DynamicInstance& entry = dynamic->m_Instances[dynamic->m_Count++];
    entry.m_Instance = instance;
    // A new instance is black, so it adds nothing to the emission until a colour is set.
    entry.m_Colour[0] = entry.m_Colour[1] = entry.m_Colour[2] = 0.0f;
    entry.m_Used = 1;
    return true;
}

bool SetMaterialEmissiveColour(void* workspace, const ClusterAlbedoWorkspaceMaterialData* data,
                               const Geo::GeoGuid& instance, const Geo::GeoGuid&, const Geo::GeoGuid&,
                               const float colour[3], void* lookupWorkspace)
{
    if (workspace == nullptr || data == nullptr || lookupWorkspace == nullptr || colour == nullptr)
        return false;
    // All three components are checked before any is stored, so a refused colour leaves the old
    // one whole. A NaN let in here would spread to the whole emission sum.
    for (int c = 0; c < 3; ++c)
        if (!std::isfinite(colour[c]))
            return false;
    // The instance must already be registered through InitialiseMaterialEmissiveAsDynamic; setting
    // a colour does not add it.
    DynamicInstance* entry = FindDynamicInstance(workspace, instance);
    if (entry == nullptr)
        return false;
    for (int c = 0; c < 3; ++c)
        entry->m_Colour[c] = colour[c];
    return true;
}

InputBufferSummary ReadInputBufferSummary(const void* buffer)
{
    // Takes a copy of the buffer's first values, so later writes to the buffer do not alter the
    // summary. A null buffer gives a default summary.
    InputBufferSummary summary;
    if (buffer != nullptr)
        std::memcpy(summary.m_Value, buffer, sizeof(summary.m_Value));
    return summary;
}

// ---- systems and probe sets ----

CpuSystem::CpuSystem(const RadSystemCore* core, const InputWorkspace* input, const void* visibility, int flags)
    : m_Guid(core != nullptr ? GetSystemGuid(*core) : Geo::GeoGuid()), m_Core(core), m_InputWorkspace(input),
      m_Visibility(visibility), m_Flags(flags), m_InputLighting(CalcInputLightingBufferSize(input) / 4, 0.0f)
{
}

bool CpuSystem::CopyInputLighting(void* buffer, size_t size) const
{
    // The size must match exactly, not merely be large enough: 3 point records mean 16 floats, so
    // only 64 is accepted.
    if (buffer == nullptr || size != m_InputLighting.size() * sizeof(float))
        return false;
    std::memcpy(buffer, m_InputLighting.data(), size);
    return true;
}

void CpuSystem::SetInputBuffers(const InputBufferSummary& albedo, const InputBufferSummary& emission)
{
    // Compares bytes, so passing the same summaries again leaves m_UpdateCounter alone, and an
    // unchanged NaN does not look like a change.
    if (std::memcmp(&albedo, &m_Albedo, sizeof(albedo)) == 0 &&
        std::memcmp(&emission, &m_Emission, sizeof(emission)) == 0)
        return;
    m_Albedo = albedo;
    m_Emission = emission;
    // Stored last, so a thread that reads this -1 also finds the new summaries in place.
    m_UpdateCounter.store(-1);
}

CpuSystem::~CpuSystem()
{
    // The system holds one reference to each output texture and gives it up here.
    for (int i = 0; i < kMaxOutputs; ++i)
        if (m_Outputs[i] != nullptr)
        {
            m_Outputs[i]->Release();
            m_Outputs[i] = nullptr;
        }
}

IGpuTexture* CpuSystem::CreateOutputTexture(int, int)
{
    // CreateOutputs takes a null result as failure and returns false.
    return nullptr;
}

void CpuSystem::CommitUpdatedOutputs()
{
    for (int i = 0; i < kMaxOutputs; ++i)
        if (m_OutputUpdated[i])
        {
            // An output may have no texture or no updater; its flag is still cleared, so the
            // notice is dropped and not retried later.
            if (m_Outputs[i] != nullptr && m_Outputs[i]->GetUpdater() != nullptr)
                m_Outputs[i]->GetUpdater()->TexelsWritten();
            m_OutputUpdated[i] = false;
        }
}

bool CpuSystem::CreateOutputs()
{
    // Only missing outputs are created, so the call can be repeated after a failure. A texture
    // made before the failure stays in place until the destructor releases it.
    for (int type = 0; type < 2; ++type)
        if (m_Outputs[type] == nullptr)
        {
            m_Outputs[type] = CreateOutputTexture(type, kRgbmTextureCode);
            if (m_Outputs[type] == nullptr)
                return false;
        }
    return true;
}

void CpuSystem::SetEnvironmentGuid(const Geo::GeoGuid& guid)
{
    // Setting the same guid again must not reset the counter, so callers may pass it repeatedly.
    if (guid == m_EnvironmentGuid)
        return;
    m_EnvironmentGuid = guid;
    m_UpdateCounter.store(-1);
}

// core must not be null, since its guid is read at once; CpuSystem, by contrast, accepts a null
// core. The core, positions and output are kept as pointers, so their memory must stay valid for
// as long as the set uses them.
CpuProbeSet::CpuProbeSet(const RadProbeSetCore* core, const void*, const float* positions, int positionCount, int flags,
                         float* output, int outputCapacity)
    : m_Guid(GetProbeSetGuid(*core)), m_Core(core), m_Positions(positions), m_PositionCount(positionCount),
      m_Flags(flags), m_Output(output), m_OutputCapacity(outputCapacity)
{
}

void CpuProbeSet::SetEnvironmentGuid(const Geo::GeoGuid& guid)
{
    // As with CpuSystem, only a different guid resets the counter to -1.
    if (guid == m_EnvironmentGuid)
        return;
    m_EnvironmentGuid = guid;
    m_UpdateCounter.store(-1);
}
} // namespace Enlighten
