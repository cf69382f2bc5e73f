#pragma once
// LoadLibraryW, GetProcAddress and FreeLibrary in plain types: the runtime's
// sources use vkd3d's Windows types, which cannot meet the Win32 stand-in's.

// Null when the library is missing.
void* LoadD3D12Module(const char* name);
void* FindD3D12ModuleExport(void* module, const char* name);
void FreeD3D12Module(void* module);
