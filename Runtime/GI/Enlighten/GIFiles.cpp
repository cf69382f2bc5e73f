/*
 * Loads precomputed lighting data from disk, turning a folder and a hash into an object the caller
 * then owns. A file reader hands its extension and a small lambda to ReadGIFile, which builds the
 * name, opens the file through OpenGIFile, wraps it in a GIFileStream and runs the lambda on that.
 * Chart maps, probe positions and directionality images are parsed here, the other kinds by the
 * solver kit. The returned pointer is the verdict: null means failure, which is logged. The stream
 * only borrows the file, so it must be gone before the file closes.
 */
#include "Runtime/GI/Enlighten/GIFiles.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Storage/FileSystem/FileAccessor.h"
#include "Runtime/Storage/Files/FileUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void FreeGIChartMap(GIChartMap* map)
{
    // A failed read yields null, so callers can pass its result on untested.
    if (map == nullptr)
        return;
    // The values go first, as the map holds the pointer to them.
    QUELT_FREE(kMemGI, map->values);
    QUELT_DELETE(map, kMemGI);
}

void FreeProbeSetPositions(ProbeSetPositions* positions)
{
    // Pairs with the GeoNew in ReadProbePositions.
    Geo::GeoDelete(positions);
}

GIFileStream::GIFileStream(FileAccessor& file) : m_File(file)
{
    // Taken once; afterwards only Write raises it.
    m_FileSize = file.Size();
}

GIFileStream::~GIFileStream()
{
    // Bytes still gathered in the buffer reach the file here, so the file must still be open.
    FlushWrites();
}

int64_t GIFileStream::GetBytesLeft() const
{
    // SetPosition accepts places past the end, where the unsigned difference would wrap to a huge
    // number.
    return m_Position >= m_FileSize ? 0 : int64_t(m_FileSize - m_Position);
}

bool GIFileStream::SetPosition(int64_t position)
{
    m_Position = position < 0 ? 0 : uint64_t(position);
    return true;
}

size_t GIFileStream::Read(void* buffer, size_t elementSize, size_t count)
{
    if (elementSize == 0 || count == 0)
        return 0;
    // Tested by division, because the product itself could wrap and pass for a small read.
    if (count > SIZE_MAX / elementSize)
    {
        m_Ok = false;
        return 0;
    }
    const uint64_t n = uint64_t(elementSize) * count;
    const uint64_t p = m_Position;
    // Rounds down to the start of the page: position 5000 gives 4096.
    const uint64_t page = p / kPageSize * kPageSize;
    const bool buffered = !m_BufferDirty && p >= m_BufferStart && p + n <= m_BufferStart + m_BufferCount;
    // A page is loaded only when the whole request lies inside it. Four bytes from 4094 end at
    // 4098, past 4096, so they skip this step.
    if (!buffered && p + n <= page + kPageSize)
    {
        // The page is loaded into the same buffer that gathers writes, so those must reach the
        // file first.
        if (!FlushWrites())
            return 0;
        uint64_t got = 0;
        if (!m_File.ReadAt(page, kPageSize, m_Buffer, &got))
        {
            m_BufferCount = 0;
            m_Ok = false;
            return 0;
        }
        m_BufferStart = page;
        // The last page of a file can come back short; keeping the real count stops reads from
        // taking bytes beyond it.
        m_BufferCount = got;
    }
    // Asked again because the page may just have been loaded. It is still false when the file ends
    // inside the request, which then fails in the direct read below.
    if (!m_BufferDirty && p >= m_BufferStart && p + n <= m_BufferStart + m_BufferCount)
    {
        std::memcpy(buffer, m_Buffer + (p - m_BufferStart), size_t(n));
        m_Position += n;
        return count;
    }
    ++m_DirectReads;
    uint64_t got = 0;
    if (m_File.ReadAt(p, n, buffer, &got) && got == n)
    {
        m_Position += n;
        return count;
    }
    // The position stays where it was, yet whole elements that arrived are counted: 4 bytes out of
    // four 4-byte elements return 1.
    m_Ok = false;
    m_Eof = true;
    return size_t(got / elementSize);
}

bool GIFileStream::FlushWrites()
{
    if (!m_BufferDirty)
        return true;
    // Cleared before the attempt, so a failed write is reported once and not repeated by the
    // destructor.
    m_BufferDirty = false;
    uint64_t written = 0;
    const bool ok = m_File.WriteAt(m_BufferStart, m_BufferCount, m_Buffer, &written) && written == m_BufferCount;
    m_BufferCount = 0;
    if (!ok)
        m_Ok = false;
    return ok;
}

size_t GIFileStream::Write(const void* buffer, size_t elementSize, size_t count)
{
    if (elementSize == 0 || count == 0)
        return 0;
    if (count > SIZE_MAX / elementSize)
    {
        m_Ok = false;
        return 0;
    }
    const uint64_t n = uint64_t(elementSize) * count;
    // The buffer gathers one unbroken run: a write must begin where the last one ended and still
    // fit.
    const bool extends =
        m_BufferDirty && m_Position == m_BufferStart + m_BufferCount && m_BufferCount + n <= uint64_t(kPageSize);
    if (!extends)
    {
        if (!FlushWrites())
            return 0;
        // Drops a clean page left by Read, which the new bytes would otherwise be appended to. A
        // run may start anywhere, not just at a page boundary.
        m_BufferCount = 0;
        m_BufferStart = m_Position;
    }
    if (m_BufferCount + n <= uint64_t(kPageSize))
    {
        std::memcpy(m_Buffer + m_BufferCount, buffer, size_t(n));
        m_BufferCount += n;
        m_BufferDirty = true;
        m_Position += n;
        m_FileSize = std::max(m_FileSize, m_Position);
        return count;
    }
    // Only a write larger than the buffer gets here. It cannot extend a run, so earlier bytes were
    // flushed above and reach the file first.
    uint64_t written = 0;
    if (!m_File.WriteAt(m_Position, n, buffer, &written) || written != n)
    {
        m_Ok = false;
        return size_t(written / elementSize);
    }
    m_Position += n;
    m_FileSize = std::max(m_FileSize, m_Position);
    return count;
}

QueltStr GetGIFileName(const Hash128& hash, const QueltStr& extension)
{
    const QueltStr digits = Hash128ToString(hash);
    return AppendExtension(JoinPath(digits.substr(0, 2), digits), extension);
}

namespace
{
QueltStr AbsoluteGIPath(const QueltStr& path)
{
    return IsAbsolutePath(path.c_str()) ? path : GetAbsolutePath(path.c_str());
}
} // namespace

bool OpenGIFile(FileAccessor& file, const QueltStr& folder, const QueltStr& name)
{
    if (file.OpenPath(AbsoluteGIPath(JoinPath(folder, name)).c_str(), kFileModeRead, 0))
        return true;
    // Two levels up from the folder, then down: "archive:/CAB-gi/Levels/GI" becomes
    // "archive:/CAB-gi/Lightmaps". The error is logged only after both places miss.
    if (BeginsWith(folder, "archive:/"))
    {
        const QueltStr lightmaps = JoinPath(JoinPath(GetParentPath(GetParentPath(folder)), "Lightmaps"), name);
        if (file.OpenPath(AbsoluteGIPath(lightmaps).c_str(), kFileModeRead, 0))
            return true;
    }
    ErrorString(Format("Failed opening GI file: '%s'.\n", name.c_str()).c_str());
    return false;
}

namespace
{
template <class T, class ReadFunction>
bool ReadGIFile(T*& out, const QueltStr& folder, const Hash128& hash, const char* extension, ReadFunction read)
{
    // Cleared before anything can fail, so the caller never sees a stale pointer after false.
    out = nullptr;
    const QueltStr name = GetGIFileName(hash, extension);
    FileAccessor file;
    if (!OpenGIFile(file, folder, name))
        return false;
    {
        // The inner scope ends the stream, whose destructor may still write, before the file is
        // closed.
        GIFileStream stream(file);
        out = read(stream);
    }
    file.Close();
    if (out != nullptr)
        return true;
    ErrorString(Format("Failed reading from: '%s'.\n", name.c_str()).c_str());
    return false;
}
} // namespace

GIChartMap* ReadChartMap(Geo::IGeoStream& stream)
{
    GIChartMap* map = QUELT_NEW(GIChartMap, kMemGI)();
    int32_t size[2];
    if (stream.Read(size, 4, 2) != 2)
    {
        FreeGIChartMap(map);
        return nullptr;
    }
    // Negative sizes are refused (their product would pass the test of an
    // empty map), and so is a product past the bytes the file still holds.
    if (size[0] < 0 || size[1] < 0)
    {
        FreeGIChartMap(map);
        return nullptr;
    }
    // Two non-negative 32-bit sizes multiply to less than 2^62, so the byte count, four times
    // that, still fits 64 bits.
    const uint64_t count = uint64_t(size[0]) * uint64_t(size[1]);
    // An empty map is a success with null values and both sizes 0, even if the file says 0 by 5.
    if (count == 0)
        return map;
    const int64_t left = stream.GetBytesLeft();
    // Keeps a forged size from causing a huge allocation. A negative count of bytes left skips the
    // test, and the read below decides.
    if (left >= 0 && count * 4 > uint64_t(left))
    {
        FreeGIChartMap(map);
        return nullptr;
    }
    map->values = static_cast<int32_t*>(QUELT_MALLOC_ALIGNED(kMemGI, size_t(count * 4), 16));
    if (map->values == nullptr || stream.Read(map->values, 4, size_t(count)) != size_t(count))
    {
        FreeGIChartMap(map);
        return nullptr;
    }
    // Set last, so nonzero sizes imply that the values were read in full.
    map->width = size[0];
    map->height = size[1];
    return map;
}

ProbeSetPositions* ReadProbePositions(Geo::IGeoStream& stream)
{
    ProbeSetPositions* positions = Geo::GeoNew<ProbeSetPositions>();
    if (positions == nullptr)
        return nullptr;
    uint32_t count = 0;
    // Taken before the count is read, so it includes those 4 bytes. A count of 1 in an 18-byte
    // file passes (16 against 18) and is refused by the read below.
    const int64_t left = stream.GetBytesLeft();
    if (stream.Read(&count, 4, 1) != 1 || (left >= 0 && uint64_t(count) * 16 > uint64_t(left)))
    {
        FreeProbeSetPositions(positions);
        return nullptr;
    }
    // The elements hold no defined values until the read fills them, so a short read must discard
    // the whole set.
    positions->positions.resize_uninitialized(count);
    if (count > 0 && stream.Read(positions->positions.data(), 16, count) != count)
    {
        FreeProbeSetPositions(positions);
        return nullptr;
    }
    // The solver places each probe by its position: one that is not finite
    // has no place.
    for (uint32_t i = 0; i < count; ++i)
    {
        const Vector4f& p = positions->positions[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !std::isfinite(p.w))
        {
            ErrorString(Format("Probe position %u holds a value that is not finite.\n", i).c_str());
            FreeProbeSetPositions(positions);
            return nullptr;
        }
    }
    return positions;
}

Geo::GeoRGBXTexture* ReadDirectionality(Geo::IGeoStream& stream)
{
    Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
    if (texture == nullptr)
        return nullptr;
    if (!texture->Load(stream, Enlighten::kAllSections))
    {
        // Release, not delete: the image is reference counted, and on success the caller takes
        // over this reference.
        texture->Release();
        return nullptr;
    }
    return texture;
}

bool ReadInputWorkspaceFile(Enlighten::InputWorkspace*& out, const QueltStr& folder, const Hash128& hash)
{
    return ReadGIFile(out, folder, hash, "iws.sse",
                      [](Geo::IGeoStream& s) { return Enlighten::ReadInputWorkspace(s, Enlighten::kAllSections); });
}

bool ReadVisibilityFile(void*& out, const QueltStr& folder, const Hash128& hash)
{
    return ReadGIFile(out, folder, hash, "vis", [](Geo::IGeoStream& s) { return Enlighten::ReadVisibilityData(s); });
}

bool ReadMaterialDataFile(Enlighten::ClusterAlbedoWorkspaceMaterialData*& out, const QueltStr& folder,
                          const Hash128& hash)
{
    return ReadGIFile(out, folder, hash, "caw",
                      [](Geo::IGeoStream& s) { return Enlighten::ReadClusterAlbedoWorkspaceMaterialData(s); });
}

bool ReadSystemCoreFile(Enlighten::RadSystemCore*& out, const QueltStr& folder, const Hash128& hash)
{
    // Asks for the runtime sections only, unlike the input workspace and probe-set core, which ask
    // for all.
    return ReadGIFile(out, folder, hash, "rsc.sse",
                      [](Geo::IGeoStream& s)
                      { return Enlighten::ReadRadSystemCore(s, Enlighten::kSystemCoreRuntimeSections); });
}

bool ReadDirectionalityFile(Geo::GeoRGBXTexture*& out, const QueltStr& folder, const Hash128& hash)
{
    return ReadGIFile(out, folder, hash, "rgb", [](Geo::IGeoStream& s) { return ReadDirectionality(s); });
}

bool ReadChartMapFile(GIChartMap*& out, const QueltStr& folder, const Hash128& hash)
{
    return ReadGIFile(out, folder, hash, "ecm", [](Geo::IGeoStream& s) { return ReadChartMap(s); });
}

bool ReadProbeSetCoreFile(Enlighten::RadProbeSetCore*& out, const QueltStr& folder, const Hash128& hash)
{
    return ReadGIFile(out, folder, hash, "rpc.sse",
                      [](Geo::IGeoStream& s) { return Enlighten::ReadRadProbeSetCore(s, Enlighten::kAllSections); });
}

bool ReadProbePositionsFile(ProbeSetPositions*& out, const QueltStr& folder, const Hash128& hash)
{
    return ReadGIFile(out, folder, hash, "pos", [](Geo::IGeoStream& s) { return ReadProbePositions(s); });
}
