#pragma once
// LoadLibraryW and GetProcAddress in plain types for the Direct3D 11
// back-end: its sources use vkd3d's Windows types, which cannot meet the
// Win32 stand-in's.

// Null when the library is missing.
void* LoadD3D11Module(const char* name);
void* FindD3D11ModuleExport(void* module, const char* name);
void FreeD3D11Module(void* module);
