/*
 * Declares free functions grouped in one namespace for each managed class they serve. The
 * signatures use the types that cross the managed boundary: strings, arrays and objects as
 * scripting pointers, structs as plain pointers, and enums as int. Several entries, such as
 * ReturnFalse and ReturnZero, are named after their fixed answer and not after a managed method.
 */
#pragma once
// The internal calls of "QueltEngine.SystemInfo" (the machine through the
// platform's answers, the graphics device through its capabilities),
// "QueltEngine.Profiler" (memory totals; the switches are refused in this
// build), "QueltEngine.CrashReport" (no reports kept) and
// "QueltEngine.Caching" (the asset cache). Static; main thread.

#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

namespace SystemInfoICalls
{
ScriptingStringPtr get_operatingSystem();
ScriptingStringPtr get_processorType();
int get_processorFrequency();
int get_processorCount();
int get_systemMemorySize();
ScriptingStringPtr get_deviceUniqueIdentifier();
ScriptingStringPtr get_deviceName();
ScriptingStringPtr get_deviceModel();
int get_deviceType();
ScriptingStringPtr get_graphicsDeviceName();
ScriptingStringPtr get_graphicsDeviceVendor();
ScriptingStringPtr get_graphicsDeviceVersion();
int get_graphicsDeviceID();
int get_graphicsDeviceVendorID();
int get_graphicsShaderLevel();
int get_graphicsMemorySize();
int get_graphicsDeviceType();
bool get_graphicsMultiThreaded();
int get_maxTextureSize();
int get_npotSupport();
bool get_supportsRenderTextures();
bool get_supportsRenderToCubemap();
bool get_supportsImageEffects();
bool get_supportsShadows();
bool get_supportsRawShadowDepthSampling();
bool get_supports3DTextures();
bool get_supportsComputeShaders();
bool get_supportsInstancing();
bool get_supportsStencil();
bool get_supportsSparseTextures();
int get_supportedRenderTargetCount();
// Both format queries raise an ArgumentException for a number outside the accepted range, 0 to 21
// here and 1 to 61 below, and do not answer false for it.
bool SupportsRenderTextureFormat(int format);
bool SupportsTextureFormat(int format);
bool ReturnFalse();
} // namespace SystemInfoICalls

namespace ProfilerICalls
{
// Logs an error and returns normally. RefuseLogFile does the same and ignores its argument.
void RefuseSwitch();
void RefuseLogFile(ScriptingStringPtr);
bool ReturnFalse();
bool get_supported();
ScriptingStringPtr get_logFile();
int ReturnZero();
int64_t ReturnZero64();
uint32_t ReturnZeroUnsigned(ScriptingObjectPtr);
void DoNothing();
void SetSamples(int);
void TakeString(ScriptingStringPtr);
void TakeStringAndObject(ScriptingStringPtr, ScriptingObjectPtr);
uint32_t GetTotalAllocatedMemory();
uint32_t GetTotalReservedMemory();
// Reserved minus allocated memory, never below zero.
uint32_t GetTotalUnusedReservedMemory();
} // namespace ProfilerICalls

namespace CrashReportICalls
{
ScriptingArrayPtr GetReports();
// Both out pointers are written on every call, so neither may be null.
ScriptingStringPtr GetReportData(ScriptingStringPtr id, double* time, ScriptingStringPtr* text);
bool RemoveReport(ScriptingStringPtr id);
} // namespace CrashReportICalls

namespace CachingICalls
{
bool get_enabled();
void set_enabled(bool value);
bool get_compressionEnabled();
void set_compressionEnabled(bool value);
bool get_ready();
int64_t get_spaceOccupied();
int64_t get_spaceFree();
int64_t get_maximumAvailableDiskSpace();
void set_maximumAvailableDiskSpace(int64_t bytes);
int get_expirationDelay();
void set_expirationDelay(int seconds);
// Returns a new array of structs, one for each cache entry, with the name stored as a managed
// reference inside the struct.
ScriptingArrayPtr get_index();
bool CleanCache();
bool CleanNamedCache(ScriptingStringPtr name);
bool INTERNAL_CALL_IsVersionCached(ScriptingStringPtr url, const Hash128* hash);
bool INTERNAL_CALL_MarkAsUsed(ScriptingStringPtr url, const Hash128* hash);
// The last two ignore the url and give fixed answers, -1 and false.
int GetVersionFromCache(ScriptingStringPtr url);
bool DeleteFromCache(ScriptingStringPtr url);
} // namespace CachingICalls
