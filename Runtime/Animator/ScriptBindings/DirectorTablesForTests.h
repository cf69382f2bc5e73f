#pragma once
// The director's names stand in core binding files 43 and 44: tests that
// register the animation module's calls without the player's start-up
// register those two files as well.

#include "Runtime/ScriptBindings/BindingTables.h"

#include <cstring>

inline void RegisterCoreDirectorTablesForTests()
{
    size_t count = 0;
    const BindingFile* files = GetBindingFiles(count);
    for (size_t i = 0; i < count; ++i)
        if (files[i].registrar != nullptr &&
            (std::strcmp(files[i].name, "DirectorPlayer") == 0 || std::strcmp(files[i].name, "Playable") == 0))
            files[i].registrar();
}
