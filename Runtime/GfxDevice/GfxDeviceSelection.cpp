/*
 * Turns command-line options into one stored selection, then makes the process's graphics device
 * from it with a table of factory functions indexed by renderer value. ParseGfxDeviceArgs, and
 * RequestGfxDeviceType after it, must run before CreateGfxDevice, which reads the stored selection
 * and parses nothing itself. CreateGfxDevice turns the threading request into flag bits, tries
 * candidates until one yields a device, then installs it and sets up what depends on it. Factories
 * and hooks have to be registered by then too, since an empty table entry counts as a failed
 * candidate. The shared state is plain globals without locks.
 */
#include "Runtime/GfxDevice/GfxDeviceSelection.h"

#include "Runtime/Core/Jobs/ProcessorCount.h"
#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Logging/FatalErrorDetails.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Objects/ActiveColorSpace.h"

const char kGfxDeviceCreationFailedMessage[] =
    "Failed to initialize Direct3D.\r\nMake sure you have at least DirectX 9.0c installed, have drivers for your\r\n"
    "graphics card and have not disabled 3D acceleration\r\nin display settings.";

namespace
{
struct RendererTypeInfo
{
    const char* name;
    // False makes CreateGfxDevice and the build settings walk add kGfxCreateDirect, so the
    // renderer is not put behind a client.
    bool threadable;
};
// By renderer value; empty names are values no device uses.
const RendererTypeInfo kRendererTypes[] = {
    {"OpenGL", false}, {"Direct3D 9", true},  {"Direct3D 11", true}, {"PS3", false},        {"Null", false},
    {"", false},       {"Xbox 360", true},    {"", false},           {"OpenGL ES 2", true}, {"", false},
    {"", false},       {"OpenGL ES 3", true}, {"PS Vita", true},     {"PS4", true},         {"Xbox One", true},
    {"PSM", false},    {"Metal", false},      {"OpenGL Core", true}, {"Direct3D 12", true}, {"Nintendo 3DS", false},
    {"Wii U", true},
};
// The array takes its size from its rows, so a forgotten row stops the build here instead of being
// read past the end. Two swapped rows would still pass.
static_assert(sizeof(kRendererTypes) / sizeof(kRendererTypes[0]) == kGfxRendererTypeCount,
              "one entry per renderer value");

// The unset value -1 falls outside the range, so CreateGfxDevice also uses this to ask whether a
// renderer is forced at all.
bool IsRendererInTable(int renderer)
{
    return renderer >= 0 && renderer < kGfxRendererTypeCount;
}

// Outlives device creation: a later CreateGfxDevice sees the same choices until
// ResetGfxDeviceSelection.
GfxDeviceSelection gDeviceSelection;
GfxDeviceCreationHooks gCreationHooks;

// The back-ends are libraries above this one that register their own
// factories; until one does, its renderer cannot be made.
GfxDevice* CreateNullGfxDeviceOfRequest(const GfxDeviceFactoryRequest&)
{
    return CreateNullGfxDevice();
}

struct FactoryTable
{
    // A null entry makes CreateGfxDeviceOfType return null, which callers treat like a factory
    // that failed.
    GfxDeviceFactoryFunc entries[kGfxRendererTypeCount] = {};
    FactoryTable() { entries[kGfxRendererNull] = &CreateNullGfxDeviceOfRequest; }
};
FactoryTable& GetFactoryTable()
{
    // Built on the first call, so a registration that runs during static initialization still
    // finds a constructed table.
    static FactoryTable table;
    return table;
}

bool IsOpenGLESOrCoreRenderer(int renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}

int SelectionProcessorCount()
{
    return gCreationHooks.getProcessorCount != nullptr ? gCreationHooks.getProcessorCount()
                                                       : systeminfo::GetProcessorCount();
}

bool SelectionIsInteractive()
{
    return gCreationHooks.isInteractiveSession != nullptr ? gCreationHooks.isInteractiveSession()
                                                          : IsInteractiveSession();
}

// Direct creation when the flags say so, else behind a client.
GfxDevice* CreateRendererWithFlags(int renderer, uint32_t flags)
{
    if (flags & kGfxCreateDirect)
        return CreateGfxDeviceOfType(renderer, (flags & kGfxCreateReferenceRasterizer) != 0, flags);
    return CreateClientGfxDevice(renderer, flags);
}

// Handed over as a function, so the caps are read when the question is asked and not when the
// function is installed.
bool CapsHaveSRGBReadWrite()
{
    return GetGraphicsCaps().hasSRGBReadWrite;
}

void FinishGfxDeviceCreation(GfxDevice* device, uint32_t flags)
{
    // Comes before the hooks below, so that the render texture step already finds the device
    // installed.
    if (!(flags & kGfxCreateNotMainDevice))
        SetGfxDevice(device);
    // A game asking for linear colour space gets it where the device reads
    // and writes sRGB.
    SetGraphicsCapsSRGBFunction(&CapsHaveSRGBReadWrite);
    GetActiveColorSpace();
    GetGraphicsCaps().FinishInit();
    // Both id maps live from the device's creation to its destruction.
    CreateTextureIdMap();
    if (gCreationHooks.createRenderTextureIdMap != nullptr)
        gCreationHooks.createRenderTextureIdMap();
    if (gCreationHooks.setBackBufferActive != nullptr)
        gCreationHooks.setBackBufferActive();
}
} // namespace

// Writes only the fields whose options are present. The others keep their values, so a second call
// adds to the first unless the selection is reset in between.
void ParseGfxDeviceArgs()
{
    // One request results whatever the order on the command line: direct beats single-threaded,
    // which beats multi-threaded.
    if (HasARGV("force-gfx-direct"))
        gDeviceSelection.threading = kGfxThreadingRequestDirect;
    else if (HasARGV("force-gfx-st"))
        gDeviceSelection.threading = kGfxThreadingRequestSingleThreaded;
    else if (HasARGV("force-gfx-mt"))
        gDeviceSelection.threading = kGfxThreadingRequestMultiThreaded;

    // Tested ahead of both tables, so another renderer option overrides it. It leaves the OpenGL
    // level as it was.
    if (HasARGV("force-d3d9"))
        gDeviceSelection.forcedRenderer = kGfxRendererD3D9;

    // Among the core options the lowest version listed wins.
    const struct
    {
        // Rows go from the lowest version up, with the plain option last, because the loop stops
        // at its first match. With "-force-glcore45 -force-glcore33" the 3.3 row is met first and
        // wins.
        const char* option;
        GfxDeviceLevelGL level;
    } coreOptions[] = {
        {"force-glcore32", kGfxLevelCore32}, {"force-glcore33", kGfxLevelCore33}, {"force-glcore40", kGfxLevelCore40},
        {"force-glcore41", kGfxLevelCore41}, {"force-glcore42", kGfxLevelCore42}, {"force-glcore43", kGfxLevelCore43},
        {"force-glcore44", kGfxLevelCore44}, {"force-glcore45", kGfxLevelCore45}, {"force-glcore", kGfxLevelCore45},
    };
    for (const auto& core : coreOptions)
    {
        if (HasARGV(core.option))
        {
            gDeviceSelection.forcedLevelGL = core.level;
            gDeviceSelection.forcedRenderer = kGfxRendererOpenGLCore;
            break;
        }
    }

    // Later options override earlier ones.
    const struct
    {
        const char* option;
        int renderer;
        GfxDeviceLevelGL level;
    } rendererOptions[] = {
        {"force-gles20", kGfxRendererOpenGLES20, kGfxLevelES2},
        {"force-gles30", kGfxRendererOpenGLES3x, kGfxLevelES3},
        {"force-gles31", kGfxRendererOpenGLES3x, kGfxLevelES31},
        {"force-gles31aep", kGfxRendererOpenGLES3x, kGfxLevelES31AEP},
        {"force-gles", kGfxRendererOpenGLES3x, kGfxLevelES31AEP},
        {"force-opengl", kGfxRendererOpenGL, kGfxLevelLegacyDesktop},
        {"force-d3d11", kGfxRendererD3D11, kGfxLevelUninitialized},
        {"force-d3d12", kGfxRendererD3D12, kGfxLevelUninitialized},
    };
    // Runs to the end without a break, so the last matching row wins, by table order and not by
    // command-line order. "-force-d3d12 -force-gles" gives Direct3D 12; the ES level stays stored,
    // but a Direct3D request does not carry it.
    for (const auto& entry : rendererOptions)
    {
        if (!HasARGV(entry.option))
            continue;
        gDeviceSelection.forcedRenderer = entry.renderer;
        // The Direct3D options leave the level alone.
        if (entry.level != kGfxLevelUninitialized)
            gDeviceSelection.forcedLevelGL = entry.level;
    }

    // Forces no renderer by itself; it takes effect only if Direct3D 9 is reached as a candidate.
    if (HasARGV("force-d3d9-ref"))
        gDeviceSelection.referenceRasterizer = true;
}

void RequestGfxDeviceType(int renderer)
{
    gDeviceSelection.forcedRenderer = renderer;
}

const GfxDeviceSelection& GetGfxDeviceSelection()
{
    return gDeviceSelection;
}

void ResetGfxDeviceSelection()
{
    gDeviceSelection = GfxDeviceSelection();
}

GfxDeviceLevelGL GetForcedGfxDeviceLevelGL()
{
    return gDeviceSelection.forcedLevelGL;
}

const char* GetDeviceTypeName(int renderer)
{
    if (renderer >= kGfxRendererTypeCount)
        return "Unknown device type";
    // Negative values have no name either.
    return renderer >= 0 ? kRendererTypes[renderer].name : "Unknown device type";
}

bool CanRendererRunThreaded(int renderer)
{
    return IsRendererInTable(renderer) && kRendererTypes[renderer].threadable;
}

// Null comes back both for a renderer outside the table and for an entry that was empty, so the
// result alone does not tell whether the factory was stored.
GfxDeviceFactoryFunc SetGfxDeviceFactory(int renderer, GfxDeviceFactoryFunc factory)
{
    if (!IsRendererInTable(renderer))
        return nullptr;
    GfxDeviceFactoryFunc previous = GetFactoryTable().entries[renderer];
    GetFactoryTable().entries[renderer] = factory;
    return previous;
}

GfxDeviceFactoryFunc GetGfxDeviceFactory(int renderer)
{
    return IsRendererInTable(renderer) ? GetFactoryTable().entries[renderer] : nullptr;
}

// Only makes the device: it is not installed, and no id maps are created. That is left to
// CreateGfxDevice, or to the caller.
GfxDevice* CreateGfxDeviceOfType(int renderer, bool useReference, uint32_t flags)
{
    GfxDeviceFactoryFunc factory = GetGfxDeviceFactory(renderer);
    if (factory == nullptr)
        return nullptr;
    GfxDeviceFactoryRequest request;
    request.renderer = renderer;
    // Only the OpenGL back-ends take a level.
    request.levelGL = kGfxLevelUninitialized;
    // Legacy OpenGL may thus receive the uninitialized level, while ES and Core get 4.5 in its
    // place.
    if (renderer == kGfxRendererOpenGL)
        request.levelGL = gDeviceSelection.forcedLevelGL;
    else if (IsOpenGLESOrCoreRenderer(renderer))
        request.levelGL =
            gDeviceSelection.forcedLevelGL != kGfxLevelUninitialized ? gDeviceSelection.forcedLevelGL : kGfxLevelCore45;
    // Only Direct3D 9 has a reference rasterizer.
    request.useReference = useReference && renderer == kGfxRendererD3D9;
    request.flags = flags;
    return factory(request);
}

GfxDevice* CreateGfxDeviceFromBuildSettings(uint32_t flags)
{
    std::vector<int32_t> apis;
    if (gCreationHooks.getBuildSettingsGraphicsAPIs == nullptr || !gCreationHooks.getBuildSettingsGraphicsAPIs(apis))
        return nullptr;
    for (int32_t renderer : apis)
    {
        // Values no factory makes are skipped like a failed creation.
        if (!IsRendererInTable(renderer))
            continue;
        // A copy for each entry, so the direct bit added for one renderer does not reach the next.
        // In the list {0, 11} with flags 1, OpenGL is asked for with 5 and OpenGL ES 3 with 1.
        uint32_t entryFlags = flags;
        if (!CanRendererRunThreaded(renderer))
            entryFlags |= kGfxCreateDirect;
        if (GfxDevice* device = CreateRendererWithFlags(renderer, entryFlags))
            return device;
    }
    return nullptr;
}

// Ends with a device or with null after the forced renderer, the build settings' list, Direct3D 11
// and Direct3D 9 have all failed. A renderer can be asked for twice: legacy OpenGL forced over a
// list of Direct3D 11 tries 0, 2, 2, 1.
GfxDevice* CreateGfxDevice(uint32_t flags)
{
    // Runs once per call, before the first factory, even if no device comes of it.
    GlobalCallbacks::Get().beforeGraphicsDeviceCreation.Invoke();

    // Processors are asked for first; with one processor the session is not queried.
    const bool canThread = SelectionProcessorCount() > 1 && SelectionIsInteractive();
    switch (gDeviceSelection.threading)
    {
    // Skips the canThread test: an explicit request gets its worker even in batch mode or on one
    // processor.
    case kGfxThreadingRequestMultiThreaded:
        flags |= kGfxCreateThreaded;
        break;
    // Neither bit is added, which means a client without a worker thread.
    case kGfxThreadingRequestSingleThreaded:
        break;
    case kGfxThreadingRequestDirect:
        // Direct creation ignores the threaded bit.
        flags |= kGfxCreateDirect;
        if (canThread)
            flags |= kGfxCreateThreaded;
        break;
    // With flags 0 this gives 5 (threaded and direct) on an interactive machine with several
    // processors, else 4.
    case kGfxThreadingRequestAutomatic:
        if (canThread)
            flags |= kGfxCreateThreaded;
        // The client does not carry program creation, shader properties,
        // dynamic geometry, skinning and compute through its stream yet: by
        // default the device stays direct, and only "-force-gfx-mt" or
        // "-force-gfx-st" put it behind the client.
        flags |= kGfxCreateDirect;
        break;
    }
    if (gDeviceSelection.referenceRasterizer)
        flags |= kGfxCreateReferenceRasterizer;

    GfxDevice* device = nullptr;
    const int forced = gDeviceSelection.forcedRenderer;
    if (IsRendererInTable(forced))
    {
        printf_console("Forcing GfxDevice: %s\n", GetDeviceTypeName(forced));
        // Stays for the fallbacks below.
        if (!CanRendererRunThreaded(forced))
            flags |= kGfxCreateDirect;
        device = CreateRendererWithFlags(forced, flags);
    }
    // Each further step runs only while there is no device, so the first success ends the search.
    if (device == nullptr)
        device = CreateGfxDeviceFromBuildSettings(flags);
    if (device == nullptr)
        device = CreateRendererWithFlags(kGfxRendererD3D11, flags);
    if (device == nullptr)
        device = CreateRendererWithFlags(kGfxRendererD3D9, flags);
    if (device == nullptr)
    {
        AddFatalErrorDetails("%s", kGfxDeviceCreationFailedMessage);
        return nullptr;
    }
    // The back-end's own lines say why in its words; this one says what
    // came of it, so that a fallback can not pass for the forced device.
    if (IsRendererInTable(forced) && device->GetRenderer() != forced)
        printf_console("GfxDevice: the forced %s device could not be made; %s plays instead\n",
                       GetDeviceTypeName(forced), GetDeviceTypeName(device->GetRenderer()));
    // The flags may lack a direct bit that a list entry added for itself; that does not matter, as
    // only kGfxCreateNotMainDevice is read from them.
    FinishGfxDeviceCreation(device, flags);
    return device;
}

void SetGfxDeviceCreationHooks(const GfxDeviceCreationHooks& hooks)
{
    // Replaces the whole set. To change one hook, start from GetGfxDeviceCreationHooks and store
    // the altered copy.
    gCreationHooks = hooks;
}

const GfxDeviceCreationHooks& GetGfxDeviceCreationHooks()
{
    return gCreationHooks;
}
