/*
 * Answers script queries about the machine, the graphics device, memory totals, crash reports and
 * the asset cache. The functions keep no state of their own: they forward to the application
 * platform, the graphics capability record, the memory manager or the Caching functions, or return
 * a fixed answer. Native strings become managed ones through Text, and managed strings are read
 * through Utf8. Capability answers are combined from several flags, so a feature is reported only
 * when what it builds on is there too. Bad format numbers raise a managed exception before any
 * table is read.
 */
#include "Runtime/ScriptBindings/SystemInfoBindings.h"

#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Jobs/ProcessorCount.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Player/Caching/CachingManager.h"
#include "Runtime/Player/Services/IApplicationPlatform.h"

#include <cstring>

namespace
{
ScriptingStringPtr Text(const QueltStr& text)
{
    return Scripting::NewManagedStringFromBuffer(text.c_str(), text.size());
}
using ScriptBindings::Utf8;
// This returns a reference to the live record, not a copy, so a changed capability shows in the
// next query.
GraphicsCaps& Caps()
{
    return GetGraphicsCaps();
}
// The caps record keeps no image-effect level of its own: effects need a
// shader model above none.
bool HasImageEffects()
{
    return Caps().hasRenderToTexture && Caps().shaderCaps > 0;
}
} // namespace

namespace SystemInfoICalls
{
ScriptingStringPtr get_operatingSystem()
{
    return Text(GetApplicationPlatform().GetOperatingSystem());
}
ScriptingStringPtr get_processorType()
{
    return Text(GetApplicationPlatform().GetProcessorType());
}
int get_processorFrequency()
{
    return GetApplicationPlatform().GetProcessorFrequencyMHz();
}
int get_processorCount()
{
    return systeminfo::GetProcessorCount();
}
int get_systemMemorySize()
{
    return GetApplicationPlatform().GetPhysicalMemoryMB();
}
ScriptingStringPtr get_deviceUniqueIdentifier()
{
    return Text(GetApplicationPlatform().GetDeviceUniqueIdentifier());
}
ScriptingStringPtr get_deviceName()
{
    return Text(GetApplicationPlatform().GetDeviceName());
}
ScriptingStringPtr get_deviceModel()
{
    return Text(GetApplicationPlatform().GetDeviceModel());
}
int get_deviceType()
{
    return 3;
}
ScriptingStringPtr get_graphicsDeviceName()
{
    return Text(Caps().rendererString);
}
ScriptingStringPtr get_graphicsDeviceVendor()
{
    return Text(Caps().vendorString);
}
ScriptingStringPtr get_graphicsDeviceVersion()
{
    return Text(Caps().fixedVersionString);
}
int get_graphicsDeviceID()
{
    return int(Caps().rendererID);
}
int get_graphicsDeviceVendorID()
{
    return int(Caps().vendorID);
}
int get_graphicsShaderLevel()
{
    return Caps().shaderCaps;
}
int get_graphicsMemorySize()
{
    return int(Caps().videoMemoryMB);
}
int get_graphicsDeviceType()
{
    // The device may be asked only once it exists. Before that the answer is 0.
    return IsGfxDeviceCreated() ? int(GetGfxDevice().GetRenderer()) : 0;
}
bool get_graphicsMultiThreaded()
{
    // Only the threading mode with the value 1 counts. Any other mode answers false.
    return int(GetGfxThreadingMode()) == 1;
}
int get_maxTextureSize()
{
    return Caps().maxTextureSize;
}
int get_npotSupport()
{
    return Caps().npotTextures;
}
bool get_supportsRenderTextures()
{
    return Caps().hasRenderToTexture;
}
bool get_supportsRenderToCubemap()
{
    return Caps().hasRenderToTexture && Caps().hasRenderToCubemap;
}
bool get_supportsImageEffects()
{
    return HasImageEffects();
}
bool get_supportsShadows()
{
    // Shadows need render textures, a native depth texture, cubemap rendering and image effects
    // together. Through the last of these, a shader level of 0 also turns shadows off.
    return Caps().hasRenderToTexture && Caps().hasNativeDepthTexture && Caps().hasRenderToCubemap && HasImageEffects();
}
bool get_supportsRawShadowDepthSampling()
{
    // Native shadow maps alone are not enough: this goes through the full shadow test, so whatever
    // disables shadows disables raw sampling as well.
    return Caps().hasNativeShadowMap && get_supportsShadows();
}
bool get_supports3DTextures()
{
    return Caps().has3DTextures;
}
bool get_supportsComputeShaders()
{
    return Caps().hasComputeShaders;
}
bool get_supportsInstancing()
{
    return Caps().hasInstancing;
}
bool get_supportsStencil()
{
    return Caps().hasStencil;
}
bool get_supportsSparseTextures()
{
    return Caps().hasSparseTextures != 0;
}
int get_supportedRenderTargetCount()
{
    // Without render textures the count is 0, whatever the record holds in maxMRTs.
    return Caps().hasRenderToTexture ? Caps().maxMRTs : 0;
}
bool SupportsRenderTextureFormat(int format)
{
    // The unsigned cast lets one comparison refuse both ends: -1 turns into 4294967295, which is
    // above 21. The check has to come before the lookup, because the format is used directly as an
    // index.
    if (uint32_t(format) > 21u)
        Scripting::RaiseArgumentException(
            "Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat");
    return Caps().hasRenderToTexture && Caps().supportsRenderTextureFormat[format];
}
bool SupportsTextureFormat(int format)
{
    // Formats start at 1 here, so 0 is refused along with negative values and anything above 61.
    // The table is indexed by the format itself, with no offset.
    if (format < 1 || format > 61)
        Scripting::RaiseArgumentException("Failed SupportsTextureFormat; format is not a valid TextureFormat");
    return Caps().supportsTextureFormat[format];
}
bool ReturnFalse()
{
    return false;
}
} // namespace SystemInfoICalls

namespace ProfilerICalls
{
void RefuseSwitch()
{
    // This logs an error and raises nothing, so a script that tries to switch the profiler on
    // carries on running.
    ErrorString("Profiler is not supported in this build");
}
void RefuseLogFile(ScriptingStringPtr)
{
    RefuseSwitch();
}
bool ReturnFalse()
{
    return false;
}
bool get_supported()
{
    return true;
}
ScriptingStringPtr get_logFile()
{
    return nullptr;
}
int ReturnZero()
{
    return 0;
}
int64_t ReturnZero64()
{
    return 0;
}
uint32_t ReturnZeroUnsigned(ScriptingObjectPtr)
{
    return 0;
}
// These four accept their calls and drop the arguments, so scripts that use them run on without an
// error or a log line.
void DoNothing() {}
void SetSamples(int) {}
void TakeString(ScriptingStringPtr) {}
void TakeStringAndObject(ScriptingStringPtr, ScriptingObjectPtr) {}
uint32_t GetTotalAllocatedMemory()
{
    return uint32_t(GetMemoryManager().GetTotalAllocatedMemory());
}
uint32_t GetTotalReservedMemory()
{
    return uint32_t(GetMemoryManager().GetTotalReservedMemory());
}
uint32_t GetTotalUnusedReservedMemory()
{
    MemoryManager& memory = GetMemoryManager();
    // Each total is read once and then compared, because both are unsigned. With 100 reserved and
    // 120 allocated, a plain subtraction would wrap to a huge number, and here the result is 0.
    const size_t reserved = memory.GetTotalReservedMemory();
    const size_t allocated = memory.GetTotalAllocatedMemory();
    return uint32_t(reserved > allocated ? reserved - allocated : 0);
}
} // namespace ProfilerICalls

namespace CrashReportICalls
{
ScriptingArrayPtr GetReports()
{
    // The result is an array of length zero and not null, so a script can loop over it without a
    // check.
    return Scripting::NewManagedArray(GetScriptingManager().GetCommonClasses().string, sizeof(void*), 0);
}
ScriptingStringPtr GetReportData(ScriptingStringPtr, double* time, ScriptingStringPtr* text)
{
    *time = 0.0;
    // The same empty string is both stored in the out parameter and returned. The report's id is
    // ignored and the time is set to zero.
    ScriptingStringPtr empty = ScriptBindings::NewString("");
    // The target holds a managed reference, so the store goes through the write barrier. A plain
    // assignment could hide the reference from the garbage collector.
    gMono.mono_gc_wbarrier_generic_store(text, reinterpret_cast<ScriptingObjectPtr>(empty));
    return empty;
}
bool RemoveReport(ScriptingStringPtr)
{
    return false;
}
} // namespace CrashReportICalls

namespace CachingICalls
{
// The accessors from here to the expiration delay pass values straight through. Limits, such as
// the cap on the delay, are applied behind the Caching functions.
bool get_enabled()
{
    return Caching::GetEnabled();
}
void set_enabled(bool value)
{
    Caching::SetEnabled(value);
}
bool get_compressionEnabled()
{
    return Caching::GetCompressionEnabled();
}
void set_compressionEnabled(bool value)
{
    Caching::SetCompressionEnabled(value);
}
bool get_ready()
{
    return Caching::GetReady();
}
int64_t get_spaceOccupied()
{
    return Caching::GetSpaceOccupied();
}
int64_t get_spaceFree()
{
    return Caching::GetSpaceFree();
}
int64_t get_maximumAvailableDiskSpace()
{
    return Caching::GetMaximumAvailableDiskSpace();
}
void set_maximumAvailableDiskSpace(int64_t bytes)
{
    Caching::SetMaximumAvailableDiskSpace(bytes);
}
int get_expirationDelay()
{
    return Caching::GetExpirationDelay();
}
void set_expirationDelay(int seconds)
{
    Caching::SetExpirationDelay(seconds);
}
ScriptingArrayPtr get_index()
{
    // The managed CacheIndex: the name, then the two counts.
    struct ManagedCacheIndex
    {
        ScriptingStringPtr name;
        int32_t bytesUsed;
        int32_t expiration;
    };
    // The slots are written by casting into the managed array, so the native layout must match the
    // managed one: an 8 byte reference and two 4 byte counts make 16.
    static_assert(sizeof(ManagedCacheIndex) == 16, "a cache index is 16 bytes");
    // The entries are held in a local vector, so the array's length and the loop that fills it use
    // the same list.
    const std::vector<CacheIndex> indices = Caching::GetIndex();
    ScriptingArrayPtr array =
        Scripting::NewManagedArray(GetCoreScriptingClasses().CacheIndex, sizeof(ManagedCacheIndex), indices.size());
    for (size_t i = 0; i < indices.size(); ++i)
    {
        // The array holds the structs themselves and not references to them, so this pointer leads
        // straight into element i.
        auto* slot =
            static_cast<ManagedCacheIndex*>(Scripting::GetArrayElementPtr(array, i, sizeof(ManagedCacheIndex)));
        ScriptingStringPtr name = Text(indices[i].name);
        // Only the name is a managed reference and needs the write barrier. The two counts below
        // are plain integers and are assigned directly.
        gMono.mono_gc_wbarrier_generic_store(&slot->name, reinterpret_cast<ScriptingObjectPtr>(name));
        slot->bytesUsed = indices[i].bytesUsed;
        slot->expiration = indices[i].expiration;
    }
    return array;
}
bool CleanCache()
{
    return Caching::CleanCache();
}
bool CleanNamedCache(ScriptingStringPtr name)
{
    return Caching::CleanNamedCache(Utf8(name));
}
bool INTERNAL_CALL_IsVersionCached(ScriptingStringPtr url, const Hash128* hash)
{
    // The hash comes by pointer and is read at once, so the caller must pass a valid one.
    return Caching::IsVersionCached(Utf8(url), *hash);
}
bool INTERNAL_CALL_MarkAsUsed(ScriptingStringPtr url, const Hash128* hash)
{
    return Caching::MarkAsUsed(Utf8(url), *hash);
}
int GetVersionFromCache(ScriptingStringPtr)
{
    // No lookup takes place: the answer is -1 for any name.
    return -1;
}
bool DeleteFromCache(ScriptingStringPtr)
{
    return false;
}
} // namespace CachingICalls
