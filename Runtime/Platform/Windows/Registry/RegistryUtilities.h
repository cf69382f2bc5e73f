#pragma once
// String and number access to the registry for the shell's readers (system
// information, video memory, the settings store of the core): wide forms
// over the registry calls, and front ends that take and give UTF-8. Roots are
// the predefined keys; `use32BitView` asks for the 32-bit registry view.
// Failures show in the results only; nothing is logged. Any thread.

#include "Compat/Win32/Registry.h"
#include "Runtime/Core/Utilities/QueltStr.h"

#include <string>

// With the 32-bit view: KEY_QUERY_VALUE | KEY_WOW64_32KEY. Without:
// KEY_QUERY_VALUE, then once more with KEY_WOW64_64KEY. Null on failure;
// the caller closes the key.
HKEY OpenRegistryKeyForRead(HKEY root, LPCWSTR subKey, bool use32BitView);

// Creates the key when missing and sets the value as REG_SZ with its
// terminating null; true when the value was set.
bool WriteRegistryStringW(HKEY root, LPCWSTR subKey, LPCWSTR valueName, LPCWSTR value, bool use32BitView);

// The first REG_DWORD or REG_BINARY value of exactly 4 bytes under the
// current user, else under the local machine; defaultValue when neither has one.
DWORD ReadRegistryDwordW(LPCWSTR subKey, LPCWSTR valueName, DWORD defaultValue, bool use32BitView);

// A REG_SZ or REG_MULTI_SZ value without its final null (a multi-string keeps
// its inner separators), or a REG_EXPAND_SZ value with its environment
// references expanded. Values over 4096 bytes are not read. False, with out
// untouched, for anything else.
bool ReadRegistryStringW(HKEY root, LPCWSTR subKey, LPCWSTR valueName, std::u16string& out, bool use32BitView);

// The first string found under the current user, the local machine and the
// classes root, in that order; else defaultValue (empty when null).
std::u16string ReadRegistryStringAnyRoot(LPCWSTR subKey, LPCWSTR valueName, LPCWSTR defaultValue, bool use32BitView);

// UTF-8 text as UTF-16 for the wide registry calls; false unless all of it
// is UTF-8, so that a name cut inside a character never names a shorter key.
bool ConvertRegistryTextToWide(const QueltStr& text, std::u16string& out);

// UTF-8 front ends. An argument that is not valid UTF-8 reads as nothing
// found (the default) and writes nothing (false).
QueltStr ReadRegistryString(const QueltStr& subKey, const QueltStr& valueName, const QueltStr& defaultValue,
                            bool use32BitView);
DWORD ReadRegistryDword(const QueltStr& subKey, const QueltStr& valueName, DWORD defaultValue, bool use32BitView);
// Under HKEY_CURRENT_USER.
bool WriteRegistryString(const QueltStr& subKey, const QueltStr& valueName, const QueltStr& value, bool use32BitView);
