#pragma once
// For the benchmarks that load game builder files: one file written by the
// builder into a new temporary folder (removed when the process exits), and
// the file system, read manager and a fresh persistent manager to load it
// with. Main thread; the benchmarks that use it link the game builder.

#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameBuilderStartUp.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace bench
{
struct BuilderFile
{
    std::string folder;
    std::string path;
    uint64_t bytes = 0;
};

// Starts the engine for the builder, has place put its objects into the
// builder and writes the one file of that name. Each call writes a new
// file: callers keep theirs in a function-local static.
inline BuilderFile WriteBuilderFile(const char* folderPrefix, const char* fileName,
                                    const std::function<void(GameBuilder&)>& place)
{
    BuilderFile made;
    std::string pattern = std::string("/tmp/") + folderPrefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
    {
        fprintf(stderr, "No temporary folder for the benchmark file\n");
        return made;
    }
    made.folder = pattern;
    StartEngineForGameBuilder();
    {
        GameBuilder builder;
        place(builder);
        QueltStr error;
        if (!builder.WriteFile(fileName, made.folder.c_str(), &error))
            fprintf(stderr, "Writing the benchmark file %s failed: %s\n", fileName, error.c_str());
    }
    made.path = made.folder + "/" + fileName;
    struct stat info = {};
    stat(made.path.c_str(), &info);
    made.bytes = uint64_t(info.st_size);
    // Never destroyed, so that the exit handler still finds it.
    static std::vector<BuilderFile>* written = nullptr;
    if (written == nullptr)
    {
        written = new std::vector<BuilderFile>();
        std::atexit(
            []
            {
                for (const BuilderFile& file : *written)
                {
                    unlink(file.path.c_str());
                    rmdir(file.folder.c_str());
                }
            });
    }
    written->push_back(made);
    return made;
}

// The file system, the read manager and a fresh persistent manager.
inline PersistentManager& StartPersistentManager()
{
    if (!IsFileSystemCreated())
        CreateFileSystem();
    if (GetAsyncReadManager() == nullptr)
        CreateAsyncReadManager();
    CreatePersistentManager();
    return GetPlayerPersistentManager();
}
} // namespace bench
