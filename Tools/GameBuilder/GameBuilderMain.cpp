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
    std::fputs("usage: GameBuilder build DESCRIPTION.json DIR [--archive]\n"
               "                                         write the described game's data folder as DIR\n"
               "       GameBuilder demo DIR              write the demo game's data folder as DIR\n"
               "       GameBuilder seeds DIR             write a serialized file of each class into DIR (fuzz seeds)\n"
               "       GameBuilder dump FILE             print the contents of a serialized file\n"
               "       GameBuilder json FILE             print a JSON text as the engine reads and writes it\n"
               "       GameBuilder list ARCHIVE          print an archive's header, blocks and nodes\n"
               "       GameBuilder extract ARCHIVE DIR   write every node of an archive as a file under DIR\n",
               to);
}
} // namespace

int main(int argc, char** argv)
{
    const bool extract = argc == 4 && std::strcmp(argv[1], "extract") == 0;
    const bool build = std::strcmp(argc > 1 ? argv[1] : "", "build") == 0 &&
                       (argc == 4 || (argc == 5 && std::strcmp(argv[4], "--archive") == 0));
    if (!extract && !build && (argc != 3 || (std::strcmp(argv[1], "demo") != 0 && std::strcmp(argv[1], "dump") != 0 &&
                                   std::strcmp(argv[1], "json") != 0 &&
                                   std::strcmp(argv[1], "list") != 0 && std::strcmp(argv[1], "seeds") != 0)))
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
        return RunBuildCommand(argv[2], argv[3], argc == 5, stderr);
    if (std::strcmp(argv[1], "demo") == 0)
        return RunBuildCommand(DemoDescriptionPath(), argv[2], false, stderr);

    QueltStr error;
    if (!WriteClassSeedFiles(argv[2], &error))
    {
        std::fprintf(stderr, "GameBuilder: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
