// The game builder program: writes a game's data folder from a description
// (or the demo's), or prints a serialized file or a JSON text, or lists or
// extracts an archive.

#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Tools/GameBuilder/ArchiveCommands.h"
#include "Tools/GameBuilder/BuildCommand.h"
#include "Tools/GameBuilder/DemoGame.h"
#include "Tools/GameBuilder/DumpCommand.h"
#include "Tools/GameBuilder/FuzzSeeds.h"
#include "Tools/GameBuilder/GameBuilderStartUp.h"
#include "Tools/GameBuilder/JsonCommand.h"

#include <cstdio>
#include <cstring>

namespace
{
void PrintUsage(FILE* to)
{
    std::fputs("usage: GameBuilder build DESCRIPTION.json DIR [--archive] [--windowed]\n"
               "                                         write the described game's data folder as DIR\n"
               "       GameBuilder demo DIR [--windowed] write the demo game's data folder as DIR\n"
               "         --windowed: the game is meant to be seen (OpenGL Core, not the null device)\n"
               "       GameBuilder seeds DIR             write a serialized file of each class into DIR (fuzz seeds)\n"
               "       GameBuilder mesh-seeds DIR        write the stored form of each kind of mesh into DIR (fuzz seeds)\n"
               "       GameBuilder occlusion-seeds DIR   write baked occlusion blocks into DIR (fuzz seeds)\n"
               "       GameBuilder light-probes-seeds DIR write the stored form of probe lattices into DIR (fuzz seeds)\n"
               "       GameBuilder dump FILE             print the contents of a serialized file\n"
               "       GameBuilder json FILE             print a JSON text as the engine reads and writes it\n"
               "       GameBuilder list ARCHIVE          print an archive's header, blocks and nodes\n"
               "       GameBuilder extract ARCHIVE DIR   write every node of an archive as a file under DIR\n",
               to);
}

// The build and demo commands' flags after their fixed arguments, each at
// most once; false for anything else.
bool ReadBuildFlags(int argc, char** argv, int first, bool allowArchive, bool* archive, bool* windowed)
{
    for (int i = first; i < argc; ++i)
    {
        bool* flag = nullptr;
        if (allowArchive && std::strcmp(argv[i], "--archive") == 0)
            flag = archive;
        else if (std::strcmp(argv[i], "--windowed") == 0)
            flag = windowed;
        if (flag == nullptr || *flag)
            return false;
        *flag = true;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    bool archive = false;
    bool windowed = false;
    const char* command = argc > 1 ? argv[1] : "";
    const bool extract = argc == 4 && std::strcmp(command, "extract") == 0;
    const bool build = std::strcmp(command, "build") == 0 && argc >= 4 &&
                       ReadBuildFlags(argc, argv, 4, true, &archive, &windowed);
    const bool demo = std::strcmp(command, "demo") == 0 && argc >= 3 &&
                      ReadBuildFlags(argc, argv, 3, false, &archive, &windowed);
    if (!extract && !build && !demo &&
        (argc != 3 || (std::strcmp(command, "dump") != 0 && std::strcmp(command, "list") != 0 &&
                       std::strcmp(command, "json") != 0 &&
                       std::strcmp(command, "seeds") != 0 && std::strcmp(command, "mesh-seeds") != 0 &&
                       std::strcmp(command, "occlusion-seeds") != 0 &&
                       std::strcmp(command, "light-probes-seeds") != 0)))
    {
        PrintUsage(stderr);
        return 2;
    }
    InitializeMainThreadMemory();
    ExecuteStaticInitCallbacks();
    // Text in, text out: no engine objects.
    if (std::strcmp(argv[1], "json") == 0)
        return RunJsonCommand(argv[2], stdout, stderr);
    StartEngineForGameBuilder();

    if (std::strcmp(argv[1], "dump") == 0)
        return RunDumpCommand(argv[2], stdout, stderr);
    if (std::strcmp(argv[1], "list") == 0)
        return RunListCommand(argv[2], stdout, stderr);
    if (extract)
        return RunExtractCommand(argv[2], argv[3], stdout, stderr);
    if (build)
        return RunBuildCommand(argv[2], argv[3], archive, windowed, stderr);
    if (demo)
        return RunBuildCommand(DemoDescriptionPath(), argv[2], false, windowed, stderr);

    QueltStr error;
    bool written;
    if (std::strcmp(argv[1], "mesh-seeds") == 0)
        written = WriteMeshSeedFiles(argv[2], &error);
    else if (std::strcmp(argv[1], "light-probes-seeds") == 0)
        written = WriteLightProbesSeedFiles(argv[2], &error);
    else if (std::strcmp(argv[1], "occlusion-seeds") == 0)
        written = WriteOcclusionSeedFiles(argv[2], &error);
    else
        written = WriteClassSeedFiles(argv[2], &error);
    if (!written)
    {
        std::fprintf(stderr, "GameBuilder: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
