#pragma once
// For fuzz targets whose reader takes a file: one file in a folder of its
// own under $TMPDIR (else /tmp), made once, that every input is written to,
// and removed with its folder when the process ends. Header only, since a
// fuzz target links nothing but its subsystem's library. One thread.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace fuzzing
{
// Plain buffers: the folder is removed after the static strings are gone.
struct InputFileState
{
    char folder[4096];
    char path[4096 + 64];
};

inline InputFileState& GetInputFileState()
{
    static InputFileState state;
    return state;
}

// The file's path, its folder "<folderPrefix>-XXXXXX" made on the first call.
inline const char* MakeInputFile(const char* folderPrefix, const char* fileName)
{
    InputFileState& state = GetInputFileState();
    if (state.path[0] != '\0')
        return state.path;
    const char* temporary = getenv("TMPDIR");
    snprintf(state.folder, sizeof(state.folder), "%s/%s-XXXXXX", temporary && *temporary ? temporary : "/tmp",
             folderPrefix);
    if (mkdtemp(state.folder) == nullptr)
        abort();
    snprintf(state.path, sizeof(state.path), "%s/%s", state.folder, fileName);
    atexit(
        []
        {
            unlink(GetInputFileState().path);
            rmdir(GetInputFileState().folder);
        });
    return state.path;
}

// Replaces the file's bytes by the input's.
inline void WriteInputFile(const char* path, const uint8_t* data, size_t size)
{
    FILE* f = fopen(path, "wb");
    if (f == nullptr)
        abort();
    if (size > 0 && fwrite(data, 1, size, f) != size)
        abort();
    fclose(f);
}
} // namespace fuzzing
