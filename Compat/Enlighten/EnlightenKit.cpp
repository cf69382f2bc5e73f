#include "Compat/Enlighten/EnlightenKit.h"

#include "Runtime/Core/Threads/Thread.h"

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
std::atomic<IGeoAllocator*> gAllocator{nullptr};
std::atomic<GeoReportHandler> gReportHandler{nullptr};
} // namespace

GeoGuid GuidFromBytes(const void* sixteenBytes)
{
    GeoGuid guid;
    std::memcpy(&guid.a, sixteenBytes, 8);
    std::memcpy(&guid.b, static_cast<const uint8_t*>(sixteenBytes) + 8, 8);
    return guid;
}

void* AnsiAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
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
    Clear();
    GeoDelete(this);
}

bool GeoRGBXTexture::Load(IGeoStream& stream, uint32_t)
{
    Clear();
    uint32_t id = 0, size = 0, type = 0;
    if (!ReadU32(stream, id) || !ReadU32(stream, size) || id != FourCC("FORM") || size < 4 || !ReadU32(stream, type) ||
        type != FourCC("RTEX"))
    {
        GeoReport("Stream is not a GeoRGBXTexture object\n");
        return false;
    }
    const int64_t end = stream.GetPosition() - 4 + int64_t(size);
    bool haveBody = false;
    while (stream.GetPosition() + 8 <= end)
    {
        uint32_t chunk = 0, chunkSize = 0;
        if (!ReadU32(stream, chunk) || !ReadU32(stream, chunkSize))
            break;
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
            const int64_t texels = int64_t(header[0]) * int64_t(header[1]);
            if (header[0] < 0 || header[1] < 0 || texels * 4 > int64_t(chunkSize) - 16)
            {
                Clear();
                return false;
            }
            GeoAlignedFree(m_Texels);
            m_Texels = static_cast<uint8_t*>(GeoAlignedMalloc(size_t(texels * 4), 16));
            if (m_Texels == nullptr || stream.Read(m_Texels, 4, size_t(texels)) != size_t(texels))
            {
                Clear();
                return false;
            }
            m_Width = header[0];
            m_Height = header[1];
            m_Extra[0] = uint32_t(header[2]);
            m_Extra[1] = uint32_t(header[3]);
            haveBody = true;
        }
        else if (chunk != FourCC("VERS") && chunk != FourCC("BODY"))
        {
            GeoReport("Unknown block : %c%c%c%c\n", char(chunk), char(chunk >> 8), char(chunk >> 16),
                      char(chunk >> 24));
        }
        stream.SetPosition(chunkStart + int64_t(chunkSize));
    }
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
        GeoAlignedFree(blocks[i].m_Data);
        blocks[i].m_Data = nullptr;
    }
}

template <class Structure, int BlockCount>
Structure* ReadBlockContainer(IGeoStream& stream, uint32_t version, uint32_t sections, bool checkOk)
{
    uint32_t magic = 0, stored = 0;
    if (stream.Read(&magic, 4, 1) != 1 || stream.Read(&stored, 4, 1) != 1 || magic != kBlockContainerMagic ||
        stored != version)
        return nullptr;
    Structure* structure = static_cast<Structure*>(GeoAlignedMalloc(sizeof(Structure), 16));
    if (structure == nullptr)
        return nullptr;
    std::memset(static_cast<void*>(structure), 0, sizeof(Structure));
    bool ok = stream.Read(structure->m_Header, sizeof(structure->m_Header), 1) == 1;
    for (int i = 0; ok && i < BlockCount; ++i)
    {
        DataBlock& block = structure->m_Blocks[i];
        ok = stream.Read(&block.m_Tag, 2, 1) == 1 && stream.Read(&block.m_Flags, 2, 1) == 1 &&
             stream.Read(&block.m_Length, 4, 1) == 1 && Geo::FitsStream(stream, block.m_Length);
        if (!ok)
            break;
        const bool wanted = sections == kAllSections || uint32_t(i) + 1 < sections;
        if (!wanted)
        {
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
    if (structure == nullptr)
        return nullptr;
    int64_t at = FirstNonFinite(structure->m_Header + headerOffset, headerBytes);
    const char* where = "header";
    if (at < 0)
    {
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
    return RefuseNonFinite<RadProbeSetCore, 6>(
        ReadBlockContainer<RadProbeSetCore, 6>(stream, kProbeSetCoreVersion, sections, true), "Probe-set core", 0, 0);
}
ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(IGeoStream& stream)
{
    return ReadBlockContainer<ClusterAlbedoWorkspaceMaterialData, 3>(stream, kMaterialDataVersion, kAllSections, true);
}

void* ReadVisibilityData(IGeoStream& stream, uint32_t* lengthOut)
{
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
    const int32_t w = HeaderInt(core->m_Header, 16);
    const int32_t h = HeaderInt(core->m_Header, 20);
    // At most 4096 texels a side; the radiance block holds every texel.
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096 ||
        uint64_t(core->m_Blocks[0].m_Length) < uint64_t(w) * uint64_t(h) * 12 || core->m_Blocks[0].m_Data == nullptr)
        return false;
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
    const uint64_t fits = core.m_Blocks[0].m_Data != nullptr ? core.m_Blocks[0].m_Length / 48 : 0;
    return count < 0 ? 0 : int(std::min<uint64_t>(uint64_t(count), fits));
}

int GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace)
{
    if (workspace == nullptr)
        return 0;
    const int32_t count = HeaderInt(workspace->m_Header, 0);
    return count < 0 || count > (1 << 24) ? 0 : count;
}

int GetInputWorkspacePointRecordCount(const InputWorkspace* workspace)
{
    if (workspace == nullptr || workspace->m_Blocks[0].m_Data == nullptr)
        return 0;
    return int(std::min<uint64_t>(uint64_t(GetNumberOfPointsInInputWorkspace(workspace)),
                                  workspace->m_Blocks[0].m_Length / 24));
}

size_t CalcInputLightingBufferSize(const InputWorkspace* workspace)
{
    return (size_t(GetInputWorkspacePointRecordCount(workspace)) + 1) * 16;
}

bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, InputWorkspaceDebugPoint* point, int index)
{
    if (workspace == nullptr || point == nullptr || index < 0 || index >= GetNumberOfPointsInInputWorkspace(workspace))
        return false;
    *point = InputWorkspaceDebugPoint();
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
struct DynamicMaterialWorkspace
{
    int32_t m_Count;
    int32_t m_Reserved[3];
    DynamicInstance m_Instances[kMaxDynamicInstances];
};

DynamicInstance* FindDynamicInstance(void* workspace, const Geo::GeoGuid& instance)
{
    DynamicMaterialWorkspace* dynamic = static_cast<DynamicMaterialWorkspace*>(workspace);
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
    if (texture.m_Texels == nullptr || texture.m_Width <= 0 || texture.m_Height <= 0 ||
        texture.m_RowBytes < texture.m_Width * 4)
        return false;
    double sum[3] = {0, 0, 0};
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
    std::memset(memory, 0, sizeof(DynamicMaterialWorkspace));
    return memory;
}
size_t CalcAlbedoBufferSize(const InputWorkspace* workspace)
{
    return workspace != nullptr ? 32 + size_t(GetNumberOfPointsInInputWorkspace(workspace)) * 16 : 0;
}
void* CreateAlbedoBuffer(const InputWorkspace* workspace, void* memory)
{
    if (workspace == nullptr || memory == nullptr)
        return nullptr;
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
    if (workspace == nullptr || data == nullptr || emissiveBuffer == nullptr || !(fixedPointMaximum > 0.0f))
        return false;
    float mean[3];
    if (!MeanOfTexels(texture, fixedPointMaximum, mean))
        return false;
    float* buffer = static_cast<float*>(emissiveBuffer);
    for (int c = 0; c < 3; ++c)
        buffer[4 + c] = mean[c];
    WriteEmission(*static_cast<const DynamicMaterialWorkspace*>(workspace), buffer);
    return true;
}

bool UpdateAlbedoBuffer(void* workspace, const ClusterAlbedoWorkspaceMaterialData* data, void* albedoBuffer)
{
    return workspace != nullptr && data != nullptr && albedoBuffer != nullptr;
}

bool UpdateEmissiveBuffer(void* workspace, const ClusterAlbedoWorkspaceMaterialData* data, void* emissiveBuffer)
{
    if (workspace == nullptr || data == nullptr || emissiveBuffer == nullptr)
        return false;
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
    if (FindDynamicInstance(workspace, instance) != nullptr)
        return true;
    DynamicMaterialWorkspace* dynamic = static_cast<DynamicMaterialWorkspace*>(workspace);
    if (dynamic->m_Count < 0 || dynamic->m_Count >= kMaxDynamicInstances)
        return false;
    DynamicInstance& entry = dynamic->m_Instances[dynamic->m_Count++];
    entry.m_Instance = instance;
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
    for (int c = 0; c < 3; ++c)
        if (!std::isfinite(colour[c]))
            return false;
    DynamicInstance* entry = FindDynamicInstance(workspace, instance);
    if (entry == nullptr)
        return false;
    for (int c = 0; c < 3; ++c)
        entry->m_Colour[c] = colour[c];
    return true;
}

InputBufferSummary ReadInputBufferSummary(const void* buffer)
{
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
    if (buffer == nullptr || size != m_InputLighting.size() * sizeof(float))
        return false;
    std::memcpy(buffer, m_InputLighting.data(), size);
    return true;
}

void CpuSystem::SetInputBuffers(const InputBufferSummary& albedo, const InputBufferSummary& emission)
{
    if (std::memcmp(&albedo, &m_Albedo, sizeof(albedo)) == 0 &&
        std::memcmp(&emission, &m_Emission, sizeof(emission)) == 0)
        return;
    m_Albedo = albedo;
    m_Emission = emission;
    m_UpdateCounter.store(-1);
}

CpuSystem::~CpuSystem()
{
    for (int i = 0; i < kMaxOutputs; ++i)
        if (m_Outputs[i] != nullptr)
        {
            m_Outputs[i]->Release();
            m_Outputs[i] = nullptr;
        }
}

IGpuTexture* CpuSystem::CreateOutputTexture(int, int)
{
    return nullptr;
}

void CpuSystem::CommitUpdatedOutputs()
{
    for (int i = 0; i < kMaxOutputs; ++i)
        if (m_OutputUpdated[i])
        {
            if (m_Outputs[i] != nullptr && m_Outputs[i]->GetUpdater() != nullptr)
                m_Outputs[i]->GetUpdater()->TexelsWritten();
            m_OutputUpdated[i] = false;
        }
}

bool CpuSystem::CreateOutputs()
{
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
    if (guid == m_EnvironmentGuid)
        return;
    m_EnvironmentGuid = guid;
    m_UpdateCounter.store(-1);
}

CpuProbeSet::CpuProbeSet(const RadProbeSetCore* core, const void*, const float* positions, int positionCount, int flags,
                         float* output, int outputCapacity)
    : m_Guid(GetProbeSetGuid(*core)), m_Core(core), m_Positions(positions), m_PositionCount(positionCount),
      m_Flags(flags), m_Output(output), m_OutputCapacity(outputCapacity)
{
}

void CpuProbeSet::SetEnvironmentGuid(const Geo::GeoGuid& guid)
{
    if (guid == m_EnvironmentGuid)
        return;
    m_EnvironmentGuid = guid;
    m_UpdateCounter.store(-1);
}

// ---- the update manager ----

struct MultithreadCpuUpdateManager::PassWorker : IWorker
{
    MultithreadCpuUpdateManager* manager = nullptr;
    bool DoWork(int threadIndex) override { return manager->DoPassWork(threadIndex); }
};

MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(const UpdateManagerProperties& properties)
    : m_Properties(properties)
{
}

void MultithreadCpuUpdateManager::Release()
{
    Geo::GeoDelete(this);
}

MultithreadCpuUpdateManager::~MultithreadCpuUpdateManager()
{
    ShutdownWorker();
    for (CpuSystem* system : m_Systems)
        Geo::GeoDelete(system);
    for (CpuProbeSet* probeSet : m_ProbeSets)
        Geo::GeoDelete(probeSet);
    m_Systems.clear();
    m_ProbeSets.clear();
    if (m_Properties.m_ThreadGroup != nullptr)
        m_Properties.m_ThreadGroup->Release();
    m_Properties.m_ThreadGroup = nullptr;
}

CpuSystem* MultithreadCpuUpdateManager::CreateCpuSystem(const RadSystemCore* core, const InputWorkspace* input,
                                                        const void* visibility, int flags)
{
    return Geo::GeoNew<CpuSystem>(core, input, visibility, flags);
}

void MultithreadCpuUpdateManager::StartWorker()
{
    if (m_Running)
        return;
    if (m_Properties.m_ThreadGroup != nullptr)
        m_Properties.m_ThreadGroup->Initialise();
    m_Stop = false;
    m_Thread = new Thread();
    m_Thread->SetName("EnlightenUpdateManager");
    m_Running = true;
    m_Thread->Run(&WorkerMain, this);
}

void MultithreadCpuUpdateManager::ShutdownWorker()
{
    if (!m_Running)
        return;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Stop = true;
    }
    m_Wake.notify_all();
    m_Thread->WaitForExit();
    delete m_Thread;
    m_Thread = nullptr;
    m_Running = false;
    if (m_Properties.m_ThreadGroup != nullptr)
        m_Properties.m_ThreadGroup->Shutdown();
}

void* MultithreadCpuUpdateManager::WorkerMain(void* self)
{
    MultithreadCpuUpdateManager& manager = *static_cast<MultithreadCpuUpdateManager*>(self);
    std::unique_lock<std::mutex> lock(manager.m_Lock);
    for (;;)
    {
        manager.m_Wake.wait(lock, [&] { return !manager.m_Commands.empty() || manager.m_Stop; });
        // What was queued before the stop still runs.
        if (manager.m_Commands.empty())
            break;
        std::function<void(MultithreadCpuUpdateManager&)> command = std::move(manager.m_Commands.front());
        manager.m_Commands.pop_front();
        manager.m_Executing = true;
        lock.unlock();
        command(manager);
        lock.lock();
        manager.m_Executing = false;
        if (manager.m_Commands.empty())
            manager.m_Idle.notify_all();
    }
    manager.m_Idle.notify_all();
    return nullptr;
}

void MultithreadCpuUpdateManager::EnqueueCommand(std::function<void(MultithreadCpuUpdateManager&)> command)
{
    ++m_RequestCount;
    if (!m_Running)
    {
        m_MayHaveWork = true;
        command(*this);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_MayHaveWork = true;
        m_Commands.push_back(std::move(command));
    }
    m_Wake.notify_one();
}

void MultithreadCpuUpdateManager::FlushCommands()
{
    if (!m_Running)
        return;
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Idle.wait(lock, [&] { return m_Commands.empty() && !m_Executing; });
}

CpuSystem* MultithreadCpuUpdateManager::AllocateSystem(const RadSystemCore* core, const InputWorkspace* input,
                                                       const void* visibility, int flags)
{
    int width = 0, height = 0;
    if (!GetTextureSize(core, kOutputTexture, &width, &height))
        return nullptr;
    return CreateCpuSystem(core, input, visibility, flags);
}

bool MultithreadCpuUpdateManager::AddSystem(CpuSystem* system)
{
    if (system == nullptr ||
        std::find(m_AddedSystems.begin(), m_AddedSystems.end(), system->GetGuid()) != m_AddedSystems.end())
        return false;
    // Outputs are made here, on the calling thread: they are the engine's
    // textures.
    if (!system->CreateOutputs())
        return false;
    m_AddedSystems.push_back(system->GetGuid());
    EnqueueCommand([system](MultithreadCpuUpdateManager& m) { m.m_Systems.push_back(system); });
    return true;
}

void MultithreadCpuUpdateManager::RemoveSystem(const Geo::GeoGuid& guid)
{
    auto added = std::find(m_AddedSystems.begin(), m_AddedSystems.end(), guid);
    if (added == m_AddedSystems.end())
        return;
    m_AddedSystems.erase(added);
    EnqueueCommand(
        [guid](MultithreadCpuUpdateManager& m)
        {
            for (size_t i = 0; i < m.m_Systems.size(); ++i)
                if (m.m_Systems[i]->GetGuid() == guid)
                {
                    Geo::GeoDelete(m.m_Systems[i]);
                    m.m_Systems.erase(m.m_Systems.begin() + long(i));
                    return;
                }
        });
}

void MultithreadCpuUpdateManager::ReleaseSystem(CpuSystem* system)
{
    Geo::GeoDelete(system);
}

CpuProbeSet* MultithreadCpuUpdateManager::AllocateProbeSet(const RadProbeSetCore* core, const void* second,
                                                           const float* positions, int positionCount, int flags,
                                                           float* output, int outputCapacity)
{
    if (core == nullptr || outputCapacity < 0 || (output == nullptr && outputCapacity > 0))
        return nullptr;
    return Geo::GeoNew<CpuProbeSet>(core, second, positions, positionCount, flags, output, outputCapacity);
}

bool MultithreadCpuUpdateManager::AddProbeSet(CpuProbeSet* probeSet)
{
    if (probeSet == nullptr ||
        std::find(m_AddedProbeSets.begin(), m_AddedProbeSets.end(), probeSet->GetGuid()) != m_AddedProbeSets.end())
        return false;
    m_AddedProbeSets.push_back(probeSet->GetGuid());
    EnqueueCommand([probeSet](MultithreadCpuUpdateManager& m) { m.m_ProbeSets.push_back(probeSet); });
    return true;
}

void MultithreadCpuUpdateManager::RemoveProbeSet(const Geo::GeoGuid& guid)
{
    auto added = std::find(m_AddedProbeSets.begin(), m_AddedProbeSets.end(), guid);
    if (added == m_AddedProbeSets.end())
        return;
    m_AddedProbeSets.erase(added);
    EnqueueCommand(
        [guid](MultithreadCpuUpdateManager& m)
        {
            for (size_t i = 0; i < m.m_ProbeSets.size(); ++i)
                if (m.m_ProbeSets[i]->GetGuid() == guid)
                {
                    Geo::GeoDelete(m.m_ProbeSets[i]);
                    m.m_ProbeSets.erase(m.m_ProbeSets.begin() + long(i));
                    return;
                }
        });
}

void MultithreadCpuUpdateManager::ReleaseProbeSet(CpuProbeSet* probeSet)
{
    Geo::GeoDelete(probeSet);
}

CpuSystem* MultithreadCpuUpdateManager::FindSystem(const Geo::GeoGuid& guid) const
{
    for (CpuSystem* system : m_Systems)
        if (system->GetGuid() == guid)
            return system;
    return nullptr;
}

CpuProbeSet* MultithreadCpuUpdateManager::FindProbeSet(const Geo::GeoGuid& guid) const
{
    for (CpuProbeSet* probeSet : m_ProbeSets)
        if (probeSet->GetGuid() == guid)
            return probeSet;
    return nullptr;
}

void MultithreadCpuUpdateManager::SetWorkerProperties(const UpdateManagerWorkerProperties& properties)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_QueuedPassesAllowed = properties.m_QueuedPassesAllowed;
    }
    EnqueueCommand([properties](MultithreadCpuUpdateManager& m) { m.m_WorkerProperties = properties; });
}

void MultithreadCpuUpdateManager::AddLight(const Geo::GeoGuid& key, const LightDescription& light)
{
    EnqueueCommand(
        [key, light](MultithreadCpuUpdateManager& m)
        {
            m.m_Lights.emplace_back(key, light);
            m.MarkIdleForUpdate();
        });
}

void MultithreadCpuUpdateManager::RemoveLight(const Geo::GeoGuid& key)
{
    EnqueueCommand(
        [key](MultithreadCpuUpdateManager& m)
        {
            for (size_t i = 0; i < m.m_Lights.size(); ++i)
                if (m.m_Lights[i].first == key)
                {
                    m.m_Lights.erase(m.m_Lights.begin() + long(i));
                    m.MarkIdleForUpdate();
                    return;
                }
        });
}

void MultithreadCpuUpdateManager::SetEnvironment(const Geo::GeoGuid& guid, int resolution, const float* texels)
{
    EnqueueCommand(
        [guid, resolution, texels](MultithreadCpuUpdateManager& m)
        {
            m.m_EnvironmentGuid = guid;
            m.m_EnvironmentResolution = resolution;
            m.m_EnvironmentTexels = texels;
            m.MarkIdleForUpdate();
        });
}

void MultithreadCpuUpdateManager::MarkIdleForUpdate()
{
    auto mark = [](std::atomic<int32_t>& counter)
    {
        int32_t idle = 0;
        counter.compare_exchange_strong(idle, -1);
    };
    for (CpuSystem* system : m_Systems)
        mark(system->m_UpdateCounter);
    for (CpuProbeSet* probeSet : m_ProbeSets)
        mark(probeSet->m_UpdateCounter);
}

void MultithreadCpuUpdateManager::RemoveEnvironment(const Geo::GeoGuid& guid)
{
    EnqueueCommand(
        [guid](MultithreadCpuUpdateManager& m)
        {
            if (m.m_EnvironmentGuid != guid)
                return;
            m.m_EnvironmentTexels = nullptr;
            m.m_EnvironmentResolution = 0;
            m.MarkIdleForUpdate();
        });
}

size_t MultithreadCpuUpdateManager::GetLightCount()
{
    FlushCommands();
    return m_Lights.size();
}

const float* MultithreadCpuUpdateManager::GetEnvironment(int* resolution)
{
    FlushCommands();
    if (resolution != nullptr)
        *resolution = m_EnvironmentResolution;
    return m_EnvironmentTexels;
}

void MultithreadCpuUpdateManager::SetAllUpdateCounters(int32_t value)
{
    EnqueueCommand(
        [value](MultithreadCpuUpdateManager& m)
        {
            for (CpuSystem* system : m.m_Systems)
                system->m_UpdateCounter.store(value);
            for (CpuProbeSet* probeSet : m.m_ProbeSets)
                probeSet->m_UpdateCounter.store(value);
        });
}

bool MultithreadCpuUpdateManager::HasPositiveUpdateCounter()
{
    FlushCommands();
    for (CpuSystem* system : m_Systems)
        if (system->m_UpdateCounter.load() > 0)
            return true;
    for (CpuProbeSet* probeSet : m_ProbeSets)
        if (probeSet->m_UpdateCounter.load() > 0)
            return true;
    return false;
}

void MultithreadCpuUpdateManager::Update()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Nothing changed since a pass left every object idle: this pass
        // would solve nothing.
        if (!m_MayHaveWork && m_Commands.empty() && !m_Executing)
        {
            m_PassCount.fetch_add(1);
            return;
        }
        ++m_QueuedPasses;
    }
    EnqueueCommand(
        [](MultithreadCpuUpdateManager& m)
        {
            m.RunPass();
            std::lock_guard<std::mutex> lock(m.m_Lock);
            --m.m_QueuedPasses;
        });
}

bool MultithreadCpuUpdateManager::IsBusy() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_QueuedPasses >= std::max(1, m_QueuedPassesAllowed);
}

bool MultithreadCpuUpdateManager::DoPassWork(int)
{
    const size_t total = m_Systems.size() + m_ProbeSets.size();
    const size_t item = m_NextItem.fetch_add(1);
    if (item >= total)
        return false;
    if (item < m_Systems.size())
        SolveSystem(*m_Systems[item]);
    else
        SolveProbeSet(*m_ProbeSets[item - m_Systems.size()]);
    return item + 1 < total;
}

void MultithreadCpuUpdateManager::RunPass()
{
    m_NextItem.store(0);
    IThreadGroup* group = m_Properties.m_ThreadGroup;
    const int threads = group != nullptr ? group->GetNumThreads() : 0;
    PassWorker worker;
    worker.manager = this;
    bool ran = false;
    if (threads > 0 && m_Systems.size() + m_ProbeSets.size() > 0)
    {
        std::vector<WorkParameters> parameters(static_cast<size_t>(threads));
        for (int i = 0; i < threads; ++i)
        {
            parameters[size_t(i)].m_Worker = &worker;
            parameters[size_t(i)].m_ThreadIndex = i;
        }
        ran = group->Execute(parameters.data());
    }
    if (!ran)
        while (DoPassWork(0))
        {
        }
    bool idle = true;
    for (CpuSystem* system : m_Systems)
    {
        system->CommitUpdatedOutputs();
        idle = idle && system->m_UpdateCounter.load() == 0;
    }
    for (CpuProbeSet* probeSet : m_ProbeSets)
        idle = idle && probeSet->m_UpdateCounter.load() == 0;
    m_PassCount.fetch_add(1);
    std::lock_guard<std::mutex> lock(m_Lock);
    if (idle && m_Commands.empty())
        m_MayHaveWork = false;
}

namespace
{
void FinishCounter(std::atomic<int32_t>& counter)
{
    const int32_t value = counter.load();
    counter.store(value > 0 ? value - 1 : 0);
}

// NaN maps to 0: the comparisons fail for it, where std::min and std::max
// would pass it through.
uint8_t ToByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (!(value < 1.0f))
        return 255;
    return uint8_t(value * 255.0f + 0.5f);
}
} // namespace

void EncodeRgbm(const float rgb[3], float range, uint8_t out[4])
{
    if (!(range > 0.0f) || !std::isfinite(range))
        range = 1.0f;
    const float largest = std::max(rgb[0], std::max(rgb[1], rgb[2]));
    float m = largest / range;
    m = m > 0.0f ? (m < 1.0f ? m : 1.0f) : 0.0f;
    m = std::ceil(m * 255.0f) / 255.0f;
    if (!(m > 0.0f))
    {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    for (int c = 0; c < 3; ++c)
        out[c] = ToByte(rgb[c] / (m * range));
    out[3] = ToByte(m);
}

namespace
{
bool Finite3(const float* v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

float Length3(const float* v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The light's attenuation at the point and the unit direction towards it
// (zero when the point is at the light); 0 for a light that adds nothing.
float LightAt(const LightDescription& light, const float point[3], float toLight[3])
{
    toLight[0] = toLight[1] = toLight[2] = 0.0f;
    if (!Finite3(light.m_Colour) || !Finite3(light.m_Direction) || !Finite3(light.m_Position))
        return 0.0f;
    const float directionLength = Length3(light.m_Direction);
    if (light.m_Kind == 2)
    {
        if (!(directionLength > 0.0f))
            return 0.0f;
        for (int i = 0; i < 3; ++i)
            toLight[i] = -light.m_Direction[i] / directionLength;
        return 1.0f;
    }
    if (light.m_Kind != 0 && light.m_Kind != 1)
        return 0.0f;
    if (!(light.m_Range > 0.0f) || !std::isfinite(light.m_Range))
        return 0.0f;
    const float v[3] = {light.m_Position[0] - point[0], light.m_Position[1] - point[1], light.m_Position[2] - point[2]};
    const float distance = Length3(v);
    if (!(distance < light.m_Range))
        return 0.0f;
    if (distance > 0.0f)
        for (int i = 0; i < 3; ++i)
            toLight[i] = v[i] / distance;
    float attenuation = 1.0f;
    if (light.m_Falloff != nullptr)
    {
        // Entry i holds the attenuation at kFalloffDistances[i] of the range
        // (falling distances): linear between the two around the point, the
        // last entry's nearer in.
        const float at = distance / light.m_Range;
        const float* d = kFalloffDistances;
        attenuation = light.m_Falloff[12];
        for (int i = 0; i < 12; ++i)
            if (at >= d[i + 1] && d[i] > d[i + 1])
            {
                const float share = (at - d[i + 1]) / (d[i] - d[i + 1]);
                attenuation = light.m_Falloff[i + 1] + (light.m_Falloff[i] - light.m_Falloff[i + 1]) * share;
                break;
            }
    }
    if (light.m_Kind == 0)
    {
        if (!(directionLength > 0.0f) || !(distance > 0.0f) || !std::isfinite(light.m_Cone))
            return 0.0f;
        float cosine = 0.0f;
        for (int i = 0; i < 3; ++i)
            cosine -= toLight[i] * light.m_Direction[i] / directionLength;
        if (cosine < std::cos(light.m_Cone * 0.5f))
            return 0.0f;
    }
    return std::isfinite(attenuation) ? attenuation : 0.0f;
}
} // namespace

void MultithreadCpuUpdateManager::DirectLight(const float point[3], const float* normal, float out[3]) const
{
    out[0] = out[1] = out[2] = 0.0f;
    if (!Finite3(point) || (normal != nullptr && !Finite3(normal)))
        return;
    float n[3] = {0.0f, 0.0f, 0.0f};
    if (normal != nullptr)
    {
        const float length = Length3(normal);
        if (!(length > 0.0f))
            return;
        for (int i = 0; i < 3; ++i)
            n[i] = normal[i] / length;
    }
    for (const auto& [key, light] : m_Lights)
    {
        float toLight[3];
        float factor = LightAt(light, point, toLight);
        if (normal != nullptr)
            factor *= std::max(0.0f, n[0] * toLight[0] + n[1] * toLight[1] + n[2] * toLight[2]);
        if (factor > 0.0f)
            for (int c = 0; c < 3; ++c)
                out[c] += light.m_Colour[c] * factor;
    }
}

void MultithreadCpuUpdateManager::SkyLight(const Geo::GeoGuid& environment, float out[3]) const
{
    out[0] = out[1] = out[2] = 0.0f;
    if (m_EnvironmentTexels == nullptr || environment != m_EnvironmentGuid || m_EnvironmentResolution <= 0 ||
        m_EnvironmentResolution > 4096)
        return;
    const size_t count = size_t(6) * size_t(m_EnvironmentResolution) * size_t(m_EnvironmentResolution);
    double sum[3] = {0, 0, 0};
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            sum[c] += double(m_EnvironmentTexels[i * 4 + size_t(c)]);
    for (int c = 0; c < 3; ++c)
    {
        const float mean = float(sum[c] / double(count));
        out[c] = std::isfinite(mean) ? mean : 0.0f;
    }
}

void MultithreadCpuUpdateManager::LightInputPoints(CpuSystem& system) const
{
    float sky[3];
    SkyLight(system.m_EnvironmentGuid, sky);
    const int records = GetInputWorkspacePointRecordCount(system.m_InputWorkspace);
    if (system.m_InputLighting.size() != (size_t(records) + 1) * 4)
        return;
    for (int i = 0; i <= records; ++i)
    {
        float direct[3] = {0.0f, 0.0f, 0.0f};
        if (i < records)
        {
            const float* record =
                static_cast<const float*>(system.m_InputWorkspace->m_Blocks[0].m_Data) + size_t(i) * 6;
            DirectLight(record, record + 3, direct);
        }
        float* lit = system.m_InputLighting.data() + size_t(i) * 4;
        for (int c = 0; c < 3; ++c)
            lit[c] = direct[c] + sky[c];
        lit[3] = 1.0f;
    }
}

void MultithreadCpuUpdateManager::SolveSystem(CpuSystem& system)
{
    if (system.m_UpdateCounter.load() == 0)
        return;
    LightInputPoints(system);
    int width = 0, height = 0;
    if (!GetTextureSize(system.m_Core, kOutputTexture, &width, &height))
        return;
    const float scale = m_WorkerProperties.m_BounceScale * m_WorkerProperties.m_IndirectOutputScale;
    const float* radiance = static_cast<const float*>(system.m_Core->m_Blocks[0].m_Data);
    float albedo[3] = {1.0f, 1.0f, 1.0f}, emission[3] = {0.0f, 0.0f, 0.0f};
    for (int c = 0; c < 3; ++c)
    {
        if (system.m_Albedo.IsValid())
            albedo[c] = system.m_Albedo.m_Value[c];
        if (system.m_Emission.IsValid())
            emission[c] = system.m_Emission.m_Value[c];
    }
    // The light on the system's surface, the same on every texel.
    float surface[6];
    std::memcpy(surface, system.m_Core->m_Header + 24, sizeof(surface));
    float direct[3], sky[3];
    DirectLight(surface, surface + 3, direct);
    SkyLight(system.m_EnvironmentGuid, sky);
    for (int c = 0; c < 3; ++c)
        direct[c] += sky[c];
    for (int type = 0; type < kMaxOutputs; ++type)
    {
        IGpuTexture* output = system.m_Outputs[type];
        IGpuTextureUpdater* updater = output != nullptr ? output->GetUpdater() : nullptr;
        uint8_t* target = updater != nullptr ? static_cast<uint8_t*>(updater->GetTexelPointer(0)) : nullptr;
        if (target == nullptr)
            continue;
        const int w = std::min(width, updater->GetWidth());
        const int h = std::min(height, updater->GetHeight());
        const float range = updater->GetRgbmRange() > 0.0f ? updater->GetRgbmRange() : 1.0f;
        for (int y = 0; y < h; ++y)
        {
            uint8_t* row = target + ptrdiff_t(y) * updater->GetRowPitch();
            for (int x = 0; x < w; ++x)
            {
                const float* texel = radiance + (size_t(y) * size_t(width) + size_t(x)) * 3;
                const float r = ((texel[0] + direct[0]) * albedo[0] + emission[0]) * scale;
                const float g = ((texel[1] + direct[1]) * albedo[1] + emission[1]) * scale;
                const float b = ((texel[2] + direct[2]) * albedo[2] + emission[2]) * scale;
                const float rgb[3] = {r, g, b};
                EncodeRgbm(rgb, range, row + x * 4);
            }
        }
        system.m_OutputUpdated[type] = true;
    }
    FinishCounter(system.m_UpdateCounter);
}

namespace
{
// How much of a system's bounce reaches a probe at the position: a system
// with a surface lights the probes in front of it (N.(p - P) > 0), by
// 1 / (1 + d^2) of their distance d in metres; a system without a surface,
// or a probe without a position, takes the whole (1).
float SystemWeightAtProbe(const CpuSystem& system, const float* position)
{
    const RadSystemCore* core = system.GetCore();
    if (position == nullptr || core == nullptr)
        return 1.0f;
    float surface[6];
    std::memcpy(surface, core->m_Header + 24, sizeof(surface));
    if (!(Length3(surface + 3) > 0.0f) || !Finite3(surface) || !Finite3(surface + 3) || !Finite3(position))
        return 1.0f;
    const float d[3] = {position[0] - surface[0], position[1] - surface[1], position[2] - surface[2]};
    if (!(d[0] * surface[3] + d[1] * surface[4] + d[2] * surface[5] > 0.0f))
        return 0.0f;
    return 1.0f / (1.0f + d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}
} // namespace

void MultithreadCpuUpdateManager::SolveProbeSet(CpuProbeSet& probeSet)
{
    if (probeSet.m_UpdateCounter.load() == 0)
        return;
    const int count = std::min(GetProbeCount(*probeSet.m_Core), probeSet.m_OutputCapacity);
    const float* coefficients = static_cast<const float*>(probeSet.m_Core->m_Blocks[0].m_Data);
    const float scale = m_WorkerProperties.m_BounceScale;
    float sky[3];
    SkyLight(probeSet.m_EnvironmentGuid, sky);
    for (int p = 0; p < count; ++p)
    {
        const float* position = probeSet.m_Positions != nullptr && p < probeSet.m_PositionCount
                                    ? probeSet.m_Positions + size_t(p) * 4
                                    : nullptr;
        float light[3] = {sky[0], sky[1], sky[2]};
        if (position != nullptr)
        {
            float direct[3];
            DirectLight(position, nullptr, direct);
            for (int c = 0; c < 3; ++c)
                light[c] += direct[c];
        }
        // What the systems bounce to this probe: the mean of their albedos
        // and the sum of their emissions, each weighted by where the
        // system lies from the probe.
        double albedoSum[3] = {0, 0, 0};
        double weightSum = 0.0;
        float emission[3] = {0, 0, 0};
        for (const CpuSystem* system : m_Systems)
        {
            const float weight = SystemWeightAtProbe(*system, position);
            if (!(weight > 0.0f))
                continue;
            if (system->m_Albedo.IsValid())
            {
                weightSum += weight;
                for (int c = 0; c < 3; ++c)
                    albedoSum[c] += double(weight) * system->m_Albedo.m_Value[c];
            }
            if (system->m_Emission.IsValid())
                for (int c = 0; c < 3; ++c)
                    emission[c] += weight * system->m_Emission.m_Value[c];
        }
        float albedo[3] = {1.0f, 1.0f, 1.0f};
        if (weightSum > 0.0)
            for (int c = 0; c < 3; ++c)
                albedo[c] = float(albedoSum[c] / weightSum);
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 4; ++k)
            {
                const int i = p * 12 + c * 4 + k;
                const float value = coefficients[i] + (k == 0 ? light[c] : 0.0f);
                probeSet.m_Output[i] = (value * albedo[c] + (k == 0 ? emission[c] : 0.0f)) * scale;
            }
    }
    FinishCounter(probeSet.m_UpdateCounter);
}
} // namespace Enlighten
