#pragma once
// Our stand-in for the realtime GI solver kit. What the engine calls of it:
// streams and the global allocator, the readers of the block container and
// of the directionality image, systems and probe sets, and the threaded
// update manager with its thread group. No engine behaviour.
//
// Our solver's own data (the kit's blocks are its own business):
//   system core header: GUID (16), output width, output height (int32 each),
//     then the system's surface: a point and a normal (three floats each;
//     a zero normal for a system that no light reaches directly);
//     block 0: width x height texel radiances, three floats each (r, g, b).
//   probe-set core header: GUID (16), probe count (int32);
//     block 0: probe count x 12 floats, the probes' order-1 coefficients.
//   input workspace header: point count (int32);
//     block 0 (may be short or empty): one record a point of six floats, its
//     position and normal; points past the records have neither (zero).
// A system's output texel is ((its radiance plus the direct light and the
// sky light on its surface) times its albedo, plus its emission) times the
// bounce scale times the indirect output scale, RGBM-encoded with the
// updater's range in the updater's colour space (EncodeRgbm); a system
// without albedo has albedo 1 and one without
// emission none. A probe's output is ((its coefficients, plus the direct and
// sky light at its position on the constant terms) times the weighted mean
// albedo of the systems that have one (1 without any), plus the weighted sum
// of the systems' emissions on the constant terms) times the bounce scale
// (the engine scales realtime probes by the indirect output scale when it
// samples them). A system's weight at a probe: 1 / (1 + d^2) of the probe's
// distance d from the system's surface point when the probe lies in front
// of it (on the side its normal points to), 0 behind it; 1 for a system
// without a surface or a probe without a position.
// Direct light: each light's colour (its intensity included) times its
// attenuation, times max(0, N.L) on a system's surface (L towards the light;
// probes take no cosine). A directional light shines along its direction
// with attenuation 1; a point or spot light's attenuation is its falloff
// table read at d / range (entry i belongs to kFalloffDistances[i] of the
// range, linear between entries, the last entry's nearer than its distance;
// 1 without a table; 0 from the range on), and a spot light's is 0 outside
// half its cone value around its direction. Sky light: the mean colour of
// the environment cube's texels (six faces of resolution^2 texels, four
// floats each) for systems and probe sets whose environment GUID is the
// solver's environment's. Lights and values that are not finite add nothing.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

class Thread;

namespace Geo
{
struct GeoGuid
{
    uint64_t a = 0;
    uint64_t b = 0;
    bool operator==(const GeoGuid& o) const { return a == o.a && b == o.b; }
    bool operator!=(const GeoGuid& o) const { return !(*this == o); }
    bool operator<(const GeoGuid& o) const { return a != o.a ? a < o.a : b < o.b; }
};
GeoGuid GuidFromBytes(const void* sixteenBytes);

// A byte stream the readers consume.
class IGeoStream
{
public:
    virtual ~IGeoStream() {}
    virtual size_t Write(const void* buffer, size_t elementSize, size_t count) = 0;
    virtual size_t Read(void* buffer, size_t elementSize, size_t count) = 0;
    virtual int64_t GetPosition() const = 0;
    virtual bool SetPosition(int64_t position) = 0;
    virtual bool IsEof() const = 0;
    virtual bool IsOk() const = 0;
    // Bytes from the position to the end; the readers refuse a length past
    // it before they allocate. -1 when unknown.
    virtual int64_t GetBytesLeft() const { return -1; }
};

class IGeoAllocator
{
public:
    virtual ~IGeoAllocator() {}
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void Free(void* memory) = 0;
};

// Allocation from the C runtime; null for sizes it cannot give.
class AnsiAllocator : public IGeoAllocator
{
public:
    void* Allocate(size_t size, size_t alignment) override;
    void Free(void* memory) override;
};

// The allocator every kit allocation goes through; the C runtime's while none
// is installed.
void SetGeoAllocator(IGeoAllocator* allocator);
IGeoAllocator* GetGeoAllocator();
void* GeoAlignedMalloc(size_t size, size_t alignment);
void GeoAlignedFree(void* memory);
template <class T, class... Args> T* GeoNew(Args&&... args)
{
    void* memory = GeoAlignedMalloc(sizeof(T), alignof(T) < 16 ? 16 : alignof(T));
    return memory != nullptr ? new (memory) T(static_cast<Args&&>(args)...) : nullptr;
}
template <class T> void GeoDelete(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    GeoAlignedFree(object);
}

// The kit's messages (our readers report "Unknown block : ..." and "Stream is
// not a GeoRGBXTexture object"); to stderr until a handler is set.
typedef void (*GeoReportHandler)(const char* message);
void SetGeoReportHandler(GeoReportHandler handler);
void GeoReport(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A 4-byte-per-texel image (red, green, blue, unused).
class GeoRGBXTexture
{
public:
    static GeoRGBXTexture* Create();
    void Release();
    // Reads one "FORM" "RTEX" chunk stream; false (nothing kept) on a bad one.
    bool Load(IGeoStream& stream, uint32_t sections);
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    const uint8_t* GetTexels() const { return m_Texels; }
    uint32_t GetVersion() const { return m_Version; }

private:
    void Clear();
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    uint32_t m_Extra[2] = {0, 0};
    uint32_t m_Version = 0;
    uint8_t* m_Texels = nullptr;
};
} // namespace Geo

namespace Enlighten
{
const uint32_t kBlockContainerMagic = 0xAD105174u;
const uint32_t kInputWorkspaceVersion = 16;
const uint32_t kMaterialDataVersion = 11;
const uint32_t kSystemCoreVersion = 36;
const uint32_t kProbeSetCoreVersion = 29;
const uint32_t kAllSections = 255;
// The system core's section selection that leaves its fourth block out.
const uint32_t kSystemCoreRuntimeSections = 4;

struct DataBlock
{
    uint16_t m_Tag = 0;
    uint16_t m_Flags = 0;
    uint32_t m_Length = 0;
    void* m_Data = nullptr;
};

struct InputWorkspace
{
    uint8_t m_Header[16];
    DataBlock m_Blocks[5];
};
struct ClusterAlbedoWorkspaceMaterialData
{
    uint8_t m_Header[16];
    DataBlock m_Blocks[3];
};
struct RadSystemCore
{
    uint8_t m_Header[48];
    DataBlock m_Blocks[4];
};
struct RadProbeSetCore
{
    uint8_t m_Header[128];
    DataBlock m_Blocks[6];
};

// Null on a wrong magic or version, a block past the stream's end, a failed
// read or allocation; nothing is kept then.
InputWorkspace* ReadInputWorkspace(Geo::IGeoStream& stream, uint32_t sections);
RadSystemCore* ReadRadSystemCore(Geo::IGeoStream& stream, uint32_t sections);
RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoStream& stream, uint32_t sections);
ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoStream& stream);
// A length-prefixed byte buffer, 16-byte aligned; null as above.
void* ReadVisibilityData(Geo::IGeoStream& stream, uint32_t* lengthOut = nullptr);
void FreeInputWorkspace(InputWorkspace* workspace);
void FreeRadSystemCore(RadSystemCore* core);
void FreeRadProbeSetCore(RadProbeSetCore* core);
void FreeClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData* data);
void FreeVisibilityData(void* data);

Geo::GeoGuid GetSystemGuid(const RadSystemCore& core);
Geo::GeoGuid GetProbeSetGuid(const RadProbeSetCore& core);
enum TextureKind
{
    kOutputTexture = 0,
    kAlbedoTexture = 1,
};
// The core's texture size of the kind (albedo: half the output, at least 1);
// false with -1, -1 for a core whose sizes or radiance block do not agree.
bool GetTextureSize(const RadSystemCore* core, int kind, int* width, int* height);
int GetProbeCount(const RadProbeSetCore& core);
int GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace);

// The input lighting of a system's points (its lit value at each input
// point, worked out on every solve of the system): the direct light on the
// point with the cosine of its normal plus the sky light; a point without a
// record has the sky light alone. The buffer holds r, g, b, 1 for each point
// record and once more for every point past them; zero before the first
// solve.
struct InputWorkspaceDebugPoint
{
    float m_Position[3] = {0, 0, 0};
    float m_Normal[3] = {0, 0, 0};
    uint8_t m_Flags[3] = {0, 0, 0}; // our points have no flags
};
// The points of the workspace that have a record of their own.
int GetInputWorkspacePointRecordCount(const InputWorkspace* workspace);
size_t CalcInputLightingBufferSize(const InputWorkspace* workspace);
// False for no workspace or an index outside its points (nothing written).
bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, InputWorkspaceDebugPoint* point, int index);
// The point's r, g, b, 1 in an input lighting buffer of this workspace.
bool GetInputWorkspaceLitDebugPoint(const InputWorkspace* workspace, float lit[4], int index,
                                    const void* inputLighting);

// Albedo and emission workspaces: sizes, then construction in that memory.
size_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* data);
void* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* data, void* memory);
size_t CalcAlbedoBufferSize(const InputWorkspace* workspace);
void* CreateAlbedoBuffer(const InputWorkspace* workspace, void* memory);
size_t CalcEmissiveBufferSize(const InputWorkspace* workspace);
void* CreateEmissiveBuffer(const InputWorkspace* workspace, void* memory);

// Albedo and emission (our solver's formats). The dynamic material
// workspace holds up to kMaxDynamicInstances instances whose emission is
// set by colour; the albedo buffer's first 16 bytes are the mean albedo of
// the system's covered texels (r, g, b) and a valid flag; the emissive
// buffer's are the system's emission (the texels' mean plus every dynamic
// instance's colour, r, g, b) and a valid flag, then the texels' mean alone.
// Our material data names no instances: any instance may be made dynamic,
// and it is taken to cover the system.
const int kMaxDynamicInstances = 16;
struct AlbedoTextureParameters
{
    const uint8_t* m_Texels = nullptr; // red, green, blue, alpha
    int m_Width = 0;
    int m_Height = 0;
    int m_RowBytes = 0;
};
// Four floats: r, g, b and 1 once initialised (0 before).
struct InputBufferSummary
{
    float m_Value[4] = {0, 0, 0, 0};
    bool IsValid() const { return m_Value[3] != 0.0f; }
};
bool InitialiseAlbedoBufferFromTexture(void* workspace, const ClusterAlbedoWorkspaceMaterialData* data,
                                       const AlbedoTextureParameters& texture, int mode, void* albedoBuffer);
// Texel bytes map to 0..1, clamped to the fixed-point maximum.
bool InitialiseEmissiveBufferFromTexture(void* workspace, const ClusterAlbedoWorkspaceMaterialData* data,
                                         const AlbedoTextureParameters& texture, float fixedPointMaximum, int mode,
                                         void* emissiveBuffer);
bool UpdateAlbedoBuffer(void* workspace, const ClusterAlbedoWorkspaceMaterialData* data, void* albedoBuffer);
bool UpdateEmissiveBuffer(void* workspace, const ClusterAlbedoWorkspaceMaterialData* data, void* emissiveBuffer);
size_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* data);
// False when the workspace is full or an argument is missing.
bool InitialiseMaterialEmissiveAsDynamic(void* workspace, const ClusterAlbedoWorkspaceMaterialData* data,
                                         const Geo::GeoGuid& instance, const Geo::GeoGuid& mesh,
                                         const Geo::GeoGuid& material, void* lookupWorkspace);
// Linear colour; false for an instance not made dynamic or a colour that is
// not finite.
bool SetMaterialEmissiveColour(void* workspace, const ClusterAlbedoWorkspaceMaterialData* data,
                               const Geo::GeoGuid& instance, const Geo::GeoGuid& mesh, const Geo::GeoGuid& material,
                               const float colour[3], void* lookupWorkspace);
// One output texel as RGBM bytes of the range (1 for a range that is not
// positive), so that range x m x rgb gives the value back, m being the alpha
// in linear space and the alpha to the power 1/2.2 in gamma space (as the
// engine's shaders decode it there): the largest channel over the range,
// clamped to 0..1, is m (raised to 2.2 in gamma space), rounded up to a
// 255th; each channel is c / (m range) of that rounded m. Values that are
// not finite or not positive give 0 bytes.
void EncodeRgbm(const float rgb[3], float range, bool gammaSpace, uint8_t out[4]);

// What a buffer holds (its first 16 bytes); invalid for null.
InputBufferSummary ReadInputBufferSummary(const void* buffer);

// Where a system's output texels go; made by the engine for each output.
class IGpuTextureUpdater
{
public:
    virtual void Release() = 0;
    virtual ~IGpuTextureUpdater() {}
    virtual void* GetTexelPointer(int face) = 0;
    virtual int GetRowPitch() const = 0;
    virtual int IsGpuResident() const = 0;
    virtual int IsCpuWritable() const = 0;
    virtual void BeginUpdate() = 0;
    // The solver has written the texels.
    virtual void TexelsWritten() = 0;
    virtual void EndUpdate() = 0;
    virtual void Invalidate() = 0;
    virtual bool HasCode(int code) const = 0;
    // Our solver's additions: the RGBM range of the texels it writes, the
    // colour space they are decoded in (1 linear, 0 gamma), and the texel
    // rectangle's size.
    virtual float GetRgbmRange() const { return 5.0f; }
    virtual int GetColorSpace() const { return 1; }
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
};

class IGpuTexture
{
public:
    virtual void Release() = 0;
    virtual ~IGpuTexture() {}
    virtual IGpuTextureUpdater* GetUpdater() = 0;
};

class ITextureFactory
{
public:
    virtual ~ITextureFactory() {}
    virtual IGpuTexture* CreateTexture2D(int width, int height, int format) = 0;
    virtual IGpuTexture* CreateVolumeTexture(int width, int height, int depth, int format) = 0;
    virtual IGpuTexture* CreateDynamicCubemap(int size) = 0;
    virtual IGpuTexture* CreateProbeTexture(int count, int format) = 0;
};

const int kMaxOutputs = 5;
// The texture code our solver asks each output for.
const int kRgbmTextureCode = 3;

// One GI system in the solver. The update counter: 0 idle, positive that
// many passes to go, negative until the next pass (then 0).
class CpuSystem
{
public:
    CpuSystem(const RadSystemCore* core, const InputWorkspace* input, const void* visibility, int flags);
    virtual ~CpuSystem();
    virtual IGpuTexture* CreateOutputTexture(int outputType, int textureCode);
    // After a pass: the outputs whose texels were written.
    virtual void CommitUpdatedOutputs();

    const Geo::GeoGuid& GetGuid() const { return m_Guid; }
    const RadSystemCore* GetCore() const { return m_Core; }
    IGpuTexture* GetOutput(int type) const { return m_Outputs[type]; }
    // Asks for outputs of types 0 and 1; false when either is missing.
    bool CreateOutputs();
    // Sets the environment GUID; a change marks the system for update.
    void SetEnvironmentGuid(const Geo::GeoGuid& guid);
    const Geo::GeoGuid& GetEnvironmentGuid() const { return m_EnvironmentGuid; }
    // The system's albedo and emission (copies of the buffers' contents); a
    // change marks the system for update. Worker thread.
    void SetInputBuffers(const InputBufferSummary& albedo, const InputBufferSummary& emission);
    const InputBufferSummary& GetAlbedo() const { return m_Albedo; }
    const InputBufferSummary& GetEmission() const { return m_Emission; }
    // Copies the input lighting into a buffer of CalcInputLightingBufferSize
    // bytes; false for another size. Worker thread (a command).
    bool CopyInputLighting(void* buffer, size_t size) const;
    std::atomic<int32_t> m_UpdateCounter{-1};

protected:
    Geo::GeoGuid m_Guid;
    const RadSystemCore* m_Core;
    const InputWorkspace* m_InputWorkspace;
    const void* m_Visibility;
    int m_Flags;
    Geo::GeoGuid m_EnvironmentGuid;
    IGpuTexture* m_Outputs[kMaxOutputs] = {};
    bool m_OutputUpdated[kMaxOutputs] = {};
    InputBufferSummary m_Albedo;
    InputBufferSummary m_Emission;
    std::vector<float> m_InputLighting;

    friend class MultithreadCpuUpdateManager;
};

// One probe set in the solver; writes at most outputCapacity probes of 12
// floats from output.
class CpuProbeSet
{
public:
    CpuProbeSet(const RadProbeSetCore* core, const void* second, const float* positions, int positionCount, int flags,
                float* output, int outputCapacity);
    const Geo::GeoGuid& GetGuid() const { return m_Guid; }
    void SetEnvironmentGuid(const Geo::GeoGuid& guid);
    // Four floats a probe.
    const float* GetPositions() const { return m_Positions; }
    int GetPositionCount() const { return m_PositionCount; }
    int GetFlags() const { return m_Flags; }
    std::atomic<int32_t> m_UpdateCounter{-1};

private:
    friend class MultithreadCpuUpdateManager;
    Geo::GeoGuid m_Guid;
    const RadProbeSetCore* m_Core;
    const float* m_Positions;
    int m_PositionCount;
    int m_Flags;
    float* m_Output;
    int m_OutputCapacity;
    Geo::GeoGuid m_EnvironmentGuid;
};

// The work of one thread of a dispatch.
class IWorker
{
public:
    virtual ~IWorker() {}
    // Does one piece; false when no work is left.
    virtual bool DoWork(int threadIndex) = 0;
};
class ICancelCheck
{
public:
    virtual ~ICancelCheck() {}
    virtual bool ShouldStop() const = 0;
};
struct WorkParameters
{
    IWorker* m_Worker = nullptr;
    ICancelCheck* m_CancelCheck = nullptr;
    int m_ThreadIndex = 0;
};

class IThreadGroup
{
public:
    virtual void Release() = 0;
    virtual ~IThreadGroup() {}
    virtual bool Initialise() = 0;
    virtual void Shutdown() = 0;
    virtual int GetNumThreads() const = 0;
    // One record per thread; true when at least one thread ran.
    virtual bool Execute(WorkParameters* parameters) = 0;
};

struct UpdateManagerProperties
{
    ITextureFactory* m_TextureFactory = nullptr;
    uint64_t m_Reserved0 = 0;
    int32_t m_IrradianceOutputFormat = 0;
    int32_t m_CubemapOutputFormat = 0;
    int32_t m_OutputFormatByteOrder = 0;
    int32_t m_SolveType = 0;
    uint64_t m_Reserved1 = 0;
    void* m_StatsProfile = nullptr;
    IThreadGroup* m_ThreadGroup = nullptr;
    void* m_Limiter = nullptr;
    void* m_ThreadCreationCommand = nullptr;
    uint64_t m_WorkerThreadAffinity = ~uint64_t(0);
    int32_t m_InputLightingPrecisionHint = 0;
    bool m_UseEntireProbeSetSolver = false;
};

struct UpdateManagerWorkerProperties
{
    int32_t m_QueuedPassesAllowed = 1;
    float m_IndirectOutputScale = 1.0f;
    float m_BounceScale = 0.9f;
    float m_TemporalCoherenceThreshold = 1.0f;
    float m_Threshold = 0.0625f;
    float m_Positive = 1.0f;
    int32_t m_Reserved = 0;
    uint8_t m_Flags[4] = {0, 1, 1, 1};
    uint8_t m_LastFlag = 0;
};

// The solver's default falloff table: where each of its 13 entries lies, as
// a share of the light's range (the first two both at the range).
const float kFalloffDistances[13] = {1.0f,       1.0f,  0.6813852f, 0.5345225f, 0.4432026f, 0.3779645f, 0.3273268f,
                                     0.2857143f, 0.25f, 0.2182179f, 0.1889822f, 0.1611646f, 0.1336306f};

// A light as our solver receives it from a light command.
struct LightDescription
{
    int32_t m_Kind = 0; // 0 spot, 1 point, 2 directional
    float m_Position[4] = {0, 0, 0, 1};
    float m_Direction[4] = {0, 0, 1, 0};
    float m_Colour[4] = {0, 0, 0, 0};
    float m_Range = 0.0f;
    float m_SpotAngle = 0.0f;
    float m_Cone = 0.0f;
    const float* m_Falloff = nullptr; // 13 values, or null
    bool m_Flags[2] = {false, false};
    int32_t m_Values[2] = {0, 1};
};

// The solver's update manager: main-thread requests become commands that its
// worker thread runs in order (at once while no worker runs); update passes
// spread their systems and probe sets over the thread group.
class MultithreadCpuUpdateManager
{
public:
    explicit MultithreadCpuUpdateManager(const UpdateManagerProperties& properties);
    virtual void Release();
    virtual ~MultithreadCpuUpdateManager();
    // Waits until the worker has run every queued command.
    virtual void FlushCommands();
    virtual CpuSystem* CreateCpuSystem(const RadSystemCore* core, const InputWorkspace* input, const void* visibility,
                                       int flags);

    // Starts the worker thread and initialises the thread group.
    void StartWorker();
    // Runs what is queued, stops the worker and shuts the thread group down.
    void ShutdownWorker();
    void Flush() { FlushCommands(); }

    // Null for a core without a GUID-sized header or with bad sizes.
    CpuSystem* AllocateSystem(const RadSystemCore* core, const InputWorkspace* input, const void* visibility,
                              int flags);
    // False (the system is not the manager's) for a GUID already added or a
    // system whose outputs could not be made.
    bool AddSystem(CpuSystem* system);
    // Removes and destroys the added system with that GUID.
    void RemoveSystem(const Geo::GeoGuid& guid);
    // Destroys a system that was allocated but not added.
    void ReleaseSystem(CpuSystem* system);
    CpuProbeSet* AllocateProbeSet(const RadProbeSetCore* core, const void* second, const float* positions,
                                  int positionCount, int flags, float* output, int outputCapacity);
    bool AddProbeSet(CpuProbeSet* probeSet);
    void RemoveProbeSet(const Geo::GeoGuid& guid);
    void ReleaseProbeSet(CpuProbeSet* probeSet);

    // Commands run on the worker with the manager (its systems are theirs).
    void EnqueueCommand(std::function<void(MultithreadCpuUpdateManager&)> command);
    CpuSystem* FindSystem(const Geo::GeoGuid& guid) const;
    CpuProbeSet* FindProbeSet(const Geo::GeoGuid& guid) const;

    // Lights and the environment, by key and GUID (our solver keeps them for
    // the GI inputs' light model; each change solves every idle system and
    // probe set in the next pass). The environment's texels stay the
    // caller's until a flush after it was replaced or removed.
    void AddLight(const Geo::GeoGuid& key, const LightDescription& light);
    void RemoveLight(const Geo::GeoGuid& key);
    void SetEnvironment(const Geo::GeoGuid& guid, int resolution, const float* texels);
    void RemoveEnvironment(const Geo::GeoGuid& guid);
    // Flushes, then what the worker holds.
    size_t GetLightCount();
    const float* GetEnvironment(int* resolution);

    void SetWorkerProperties(const UpdateManagerWorkerProperties& properties);
    void SetAllUpdateCounters(int32_t value);
    // Flushes, then whether any system or probe set has passes to go.
    bool HasPositiveUpdateCounter();
    // Queues one update pass.
    void Update();
    // As many passes queued as the worker properties allow.
    bool IsBusy() const;

    const UpdateManagerProperties& GetProperties() const { return m_Properties; }
    // Requests made since creation (tests).
    uint64_t GetRequestCount() const { return m_RequestCount; }
    uint64_t GetPassCount() const { return m_PassCount.load(); }

private:
    struct PassWorker;
    static void* WorkerMain(void* self);
    void RunPass();
    void SolveSystem(CpuSystem& system);
    void LightInputPoints(CpuSystem& system) const;
    void SolveProbeSet(CpuProbeSet& probeSet);
    // The lights' sum at the point (with the cosine for a normal), and the
    // environment's sky light for that environment GUID.
    void DirectLight(const float point[3], const float* normal, float out[3]) const;
    void SkyLight(const Geo::GeoGuid& environment, float out[3]) const;
    // A change of the lights or the environment: idle systems and probe sets
    // are solved in the next pass.
    void MarkIdleForUpdate();
    bool DoPassWork(int threadIndex);

    UpdateManagerProperties m_Properties;
    UpdateManagerWorkerProperties m_WorkerProperties;
    // The worker's.
    std::vector<CpuSystem*> m_Systems;
    std::vector<CpuProbeSet*> m_ProbeSets;
    std::vector<std::pair<Geo::GeoGuid, LightDescription>> m_Lights;
    Geo::GeoGuid m_EnvironmentGuid;
    const float* m_EnvironmentTexels = nullptr;
    int m_EnvironmentResolution = 0;
    // The main thread's view of what was added.
    std::vector<Geo::GeoGuid> m_AddedSystems;
    std::vector<Geo::GeoGuid> m_AddedProbeSets;

    mutable std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::condition_variable m_Idle;
    std::deque<std::function<void(MultithreadCpuUpdateManager&)>> m_Commands;
    int m_QueuedPasses = 0;
    // The calling thread's copy of the worker properties' first word.
    int m_QueuedPassesAllowed = 1;
    // Cleared by a pass that leaves every object idle with nothing queued;
    // set by every command.
    bool m_MayHaveWork = true;
    bool m_Running = false;
    bool m_Stop = false;
    bool m_Executing = false;
    Thread* m_Thread = nullptr;
    uint64_t m_RequestCount = 0;
    std::atomic<uint64_t> m_PassCount{0};
    std::atomic<size_t> m_NextItem{0};
};
} // namespace Enlighten
