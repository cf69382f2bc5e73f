// The game builder program: writes the demo game's data folder, or prints a
// serialized file, or lists or extracts an archive.

#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Tools/GameBuilder/ArchiveCommands.h"
#include "Tools/GameBuilder/DemoGame.h"
#include "Tools/GameBuilder/DumpCommand.h"
#include "Tools/GameBuilder/FuzzSeeds.h"
#include "Tools/GameBuilder/GameBuilderStartUp.h"

#include <cstdio>
#include <cstring>

namespace
{
void PrintUsage(FILE* to)
{
    std::fputs("usage: GameBuilder demo DIR              write the demo game's data folder into DIR\n"
               "       GameBuilder seeds DIR             write a serialized file of each class into DIR (fuzz seeds)\n"
               "       GameBuilder dump FILE             print the contents of a serialized file\n"
               "       GameBuilder list ARCHIVE          print an archive's header, blocks and nodes\n"
               "       GameBuilder extract ARCHIVE DIR   write every node of an archive as a file under DIR\n",
               to);
}
} // namespace

int main(int argc, char** argv)
{
    const bool extract = argc == 4 && std::strcmp(argv[1], "extract") == 0;
    if (!extract && (argc != 3 || (std::strcmp(argv[1], "demo") != 0 && std::strcmp(argv[1], "dump") != 0 &&
                                   std::strcmp(argv[1], "list") != 0 && std::strcmp(argv[1], "seeds") != 0)))
    {
        PrintUsage(stderr);
        return 2;
    }
    InitializeMainThreadMemory();
    ExecuteStaticInitCallbacks();
    StartEngineForGameBuilder();

    if (std::strcmp(argv[1], "dump") == 0)
        return RunDumpCommand(argv[2], stdout, stderr);
    if (std::strcmp(argv[1], "list") == 0)
        return RunListCommand(argv[2], stdout, stderr);
    if (extract)
        return RunExtractCommand(argv[2], argv[3], stdout, stderr);

    QueltStr error;
    const bool written =
        std::strcmp(argv[1], "seeds") == 0 ? WriteClassSeedFiles(argv[2], &error) : WriteDemoGame(argv[2], &error);
    if (!written)
    {
        std::fprintf(stderr, "GameBuilder: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
