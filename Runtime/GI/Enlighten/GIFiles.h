#pragma once
// The GI data files: one file per kind of precomputed data of a system or
// probe set, named by its data hash, looked up in the scene's GI folder (and,
// for a scene from an asset bundle, in its "Lightmaps" folder), read through
// a paged stream by the solver kit's readers. Each reader's file and stream
// live only during the call. Main thread (any thread: nothing is shared).

#include "Compat/Enlighten/EnlightenKit.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstdint>

class FileAccessor;

// A system's chart index per albedo texel, row after row.
struct GIChartMap
{
    int32_t* values = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};
void FreeGIChartMap(GIChartMap* map);

// A probe set's probe positions, 16 bytes each, as stored.
struct ProbeSetPositions
{
    dynamic_array<Vector4f> positions;
};
void FreeProbeSetPositions(ProbeSetPositions* positions);

// The kit's stream over an open file: reads go through one 4096-byte page,
// or straight to the file for what does not fit the page of the position.
class GIFileStream : public Geo::IGeoStream
{
public:
    explicit GIFileStream(FileAccessor& file);
    ~GIFileStream() override;
    size_t Write(const void* buffer, size_t elementSize, size_t count) override;
    size_t Read(void* buffer, size_t elementSize, size_t count) override;
    int64_t GetPosition() const override { return int64_t(m_Position); }
    bool SetPosition(int64_t position) override;
    bool IsEof() const override { return m_Eof; }
    bool IsOk() const override { return m_Ok; }
    int64_t GetBytesLeft() const override;

    enum
    {
        kPageSize = 4096
    };
    // Direct file reads made (tests).
    int GetDirectReadCount() const { return m_DirectReads; }

private:
    bool FlushWrites();

    FileAccessor& m_File;
    bool m_Ok = true;
    bool m_Eof = false;
    uint64_t m_Position = 0;
    uint64_t m_BufferStart = 0;
    uint64_t m_BufferCount = 0;
    bool m_BufferDirty = false;
    uint64_t m_FileSize = 0;
    int m_DirectReads = 0;
    uint8_t m_Buffer[kPageSize];
};

// "xx/<32 hex digits>.<extension>".
QueltStr GetGIFileName(const Hash128& hash, const QueltStr& extension);
// False after logging "Failed opening GI file: '<name>'.".
bool OpenGIFile(FileAccessor& file, const QueltStr& folder, const QueltStr& name);

bool ReadInputWorkspaceFile(Enlighten::InputWorkspace*& out, const QueltStr& folder, const Hash128& hash);
bool ReadVisibilityFile(void*& out, const QueltStr& folder, const Hash128& hash);
bool ReadMaterialDataFile(Enlighten::ClusterAlbedoWorkspaceMaterialData*& out, const QueltStr& folder,
                          const Hash128& hash);
bool ReadSystemCoreFile(Enlighten::RadSystemCore*& out, const QueltStr& folder, const Hash128& hash);
bool ReadDirectionalityFile(Geo::GeoRGBXTexture*& out, const QueltStr& folder, const Hash128& hash);
bool ReadChartMapFile(GIChartMap*& out, const QueltStr& folder, const Hash128& hash);
bool ReadProbeSetCoreFile(Enlighten::RadProbeSetCore*& out, const QueltStr& folder, const Hash128& hash);
bool ReadProbePositionsFile(ProbeSetPositions*& out, const QueltStr& folder, const Hash128& hash);

// The kinds' reading over any stream (the readers above and the fuzz
// targets); null on failure, nothing kept.
GIChartMap* ReadChartMap(Geo::IGeoStream& stream);
ProbeSetPositions* ReadProbePositions(Geo::IGeoStream& stream);
Geo::GeoRGBXTexture* ReadDirectionality(Geo::IGeoStream& stream);
