#pragma once
// What the player tells scripts and the engine about the machine: memory,
// processor name and clock, the operating system's name, the user's
// language, the computer's name and model, a stable device identifier and
// the two per-user folders. No call reports an error: each failure gives
// its fallback value. The device name, model and identifier and the two
// folders are kept once known (an empty answer is asked again next time);
// every cache is filled under a lock, so any thread may ask.
//
// The processor counts are the core's (Runtime/Core/Jobs/ProcessorCount.h).

#include "Runtime/Core/Jobs/ProcessorCount.h"
#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstdint>

struct OSVERSIONINFOW;

namespace systeminfo
{
// Installed memory in whole megabytes, a part of one counting as one; 0
// when it cannot be read.
int GetPhysicalMemoryMB();
// "~MHz" of the first processor's registry key; 0 when absent.
int GetProcessorFrequencyMHz();
// "ProcessorNameString" of that key with its white space tidied
// (TidyProcessorName); "Unknown" when absent.
QueltStr GetProcessorType();
// "<name> <service pack> (<major>.<minor>.<build>) 64bit", or "Unknown
// Windows version" when there is no version record.
QueltStr GetOperatingSystem();
// The system language number of the user's language (LC_ALL, LC_MESSAGES,
// then LANG; the C locale is English); 42 when unknown.
int GetSystemLanguage();
// The computer's name; "." when it has none.
QueltStr GetDeviceName();
// "<processor type> (<memory> MB)".
QueltStr GetDeviceModel();
// 40 lower-case hex digits: the SHA-1 of the machine's WMI serial numbers,
// else of the stored device GUID.
QueltStr GetDeviceUniqueIdentifier();
// The per-user folder for game saves ("/" separators, no trailing "/");
// empty when there is none.
QueltStr GetLocalAppDataLowFolder();
// The temporary folder, ending in "/"; empty when there is none.
QueltStr GetTempFolder();

// The device GUID kept under HKEY_CURRENT_USER\Software\Quelt Technologies
// as "DeviceId", made on first need; the all-zero GUID text when the
// registry fails or holds an empty text.
QueltStr GetStoredDeviceId();

// ---- The steps, on their own ----

// (bytes + 0xFFFFF) >> 20, clamped to the int range.
int MegabytesRoundedUp(uint64_t bytes);
// Leading white space goes; each later run of white space shrinks to its
// last character, one at the very end included.
QueltStr TidyProcessorName(const QueltStr& name);
// The name the platform and version of the record give ("Windows 7",
// "unknown Windows version", ...).
const char* GetWindowsVersionName(const OSVERSIONINFOW& info);
// The system language number of a Windows primary language ID.
int SystemLanguageFromPrimaryLanguage(int primaryLanguage);
// The Windows primary language ID of a locale name ("zh_TW.UTF-8" gives
// Chinese, "C" and "POSIX" English); 0 (neutral) for a language without one.
int PrimaryLanguageFromLocaleName(const char* localeName);

// Where the version record comes from; null goes back to the system's.
typedef bool (*WindowsVersionSource)(OSVERSIONINFOW& info);
void SetWindowsVersionSource(WindowsVersionSource source);

// Forgets every cache but the core count, so that a test sees a fresh
// process. Tests only.
void ClearCachesForTests();
} // namespace systeminfo
