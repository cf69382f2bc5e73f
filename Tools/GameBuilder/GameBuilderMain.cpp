// The game builder program: writes a game's data folder from a description
// (or the demo's), or prints a serialized file or a JSON text, or lists or
// extracts an archive.

#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Tools/GameBuilder/ArchiveCommands.h"
#include "Tools/GameBuilder/BuildCommand.h"
#include "Tools/GameBuilder/BuildConsole.h"
#include "Tools/GameBuilder/DemoGame.h"
#include "Tools/GameBuilder/DumpCommand.h"
#include "Tools/GameBuilder/FuzzSeeds.h"
#include "Tools/GameBuilder/GameBuilderStartUp.h"
#include "Tools/GameBuilder/JsonCommand.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Prints the whole command list to the stream it is given; main sends it to stderr for a command
// line it can't use. The text is kept by hand, apart from the code that decides: a new command
// needs its line here, its operand count in main (an entry in kOneOperand or a case in `expected`)
// and its own branch further down.
void PrintUsage(FILE* to)
{
    std::fputs(
        "usage: GameBuilder build [--archive] [--windowed] DESCRIPTION.json DIR\n"
        "                                         write the described game's data folder as DIR\n"
        "       GameBuilder demo [--windowed] DIR write the demo game's data folder as DIR\n"
        "         options go anywhere on the line; the output's missing parent folders are made\n"
        "         --windowed: the game is meant to be seen (OpenGL Core, not the null device)\n"
        "       GameBuilder seeds DIR             write a serialized file of each class into DIR (fuzz seeds)\n"
        "       GameBuilder mesh-seeds DIR        write the stored form of each kind of mesh into DIR (fuzz seeds)\n"
        "       GameBuilder occlusion-seeds DIR   write baked occlusion blocks into DIR (fuzz seeds)\n"
        "       GameBuilder light-probes-seeds DIR write the stored form of probe lattices into DIR (fuzz seeds)\n"
        "       GameBuilder billboard-seeds DIR   write the stored form of billboard assets into DIR (fuzz seeds)\n"
        "       GameBuilder tree-wind-seeds DIR   write the stored form of tree wind assets into DIR (fuzz seeds)\n"
        "       GameBuilder avatar-seeds DIR      write the stored form of avatars into DIR (fuzz seeds)\n"
        "       GameBuilder clip-seeds DIR        write the stored form of animation clips into DIR (fuzz seeds)\n"
        "       GameBuilder controller-seeds DIR  write the stored form of animator controllers into DIR (fuzz seeds)\n"
        "       GameBuilder dump [--all] FILE     print the contents of a serialized file\n"
        "         --all: every element of long arrays (else the first 256)\n"
        "       GameBuilder json FILE             print a JSON text as the engine reads and writes it\n"
        "       GameBuilder list ARCHIVE          print an archive's header, blocks and nodes\n"
        "       GameBuilder extract ARCHIVE DIR   write every node of an archive as a file under DIR\n",
        to);
}

// The arguments a command was given: its options ("--..."), in any
// position, apart from the others in their order.
struct CommandLine
{
    // The command itself comes first, at index 0, so its operands start at index 1.
    std::vector<std::string> positional;
    std::vector<std::string> options;

    // Whether the option was given; it is taken off the list.
    bool Take(const char* option)
    {
        // Only the first match is taken off. With "--all --all" one copy stays in the list, and
        // main refuses the line because of it.
        auto found = std::find(options.begin(), options.end(), option);
        if (found == options.end())
            return false;
        options.erase(found);
        return true;
    }
};

// Sorts the arguments without judging them, so an unknown option is kept for main to refuse.
// "build --archive game.json out" and "build game.json out --archive" both give the positionals
// build, game.json, out and the option --archive.
CommandLine ReadCommandLine(int argc, char** argv)
{
    CommandLine line;
    // Starts at 1 because argv[0] is the program's own name.
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        // At least one character must follow the two dashes: a bare "--" counts as a positional,
        // and so does an argument with a single dash, such as "-x".
        if (argument.size() > 2 && argument.compare(0, 2, "--") == 0)
            line.options.push_back(argument);
        else
            line.positional.push_back(argument);
    }
    return line;
}
} // namespace

// In the sanitized trees the leak check lists the suppressions it used at
// exit; a good build prints nothing, so it keeps that list to itself.
extern "C" const char* __lsan_default_options()
{
    // The sanitizer's runtime calls this hook by its fixed C name, hence the extern "C". The
    // string literal lives as long as the process, as the runtime needs.
    return "print_suppressions=0";
}

// Picks the command, checks the whole command line, then starts only as much of the engine as that
// command needs and hands over to it. The exit status is 2 for a wrong command line; the seed
// commands return 1 when writing fails and 0 on success, and the other commands' functions supply
// their own.
int main(int argc, char** argv)
{
    CommandLine line = ReadCommandLine(argc, argv);
    const std::string command = line.positional.empty() ? std::string() : line.positional[0];
    // Tests for an empty list first, since size() - 1 on zero would wrap round to a huge unsigned
    // count.
    const size_t operands = line.positional.empty() ? 0 : line.positional.size() - 1;
    // Each option at most once, and only where the command takes it.
    bool archive = false, windowed = false, all = false;
    // An option is taken off the list only under a command that knows it. Whatever is left
    // afterwards is an error, so "dump --windowed FILE" ends in the usage text without a check of
    // its own.
    if (command == "build")
        archive = line.Take("--archive");
    if (command == "build" || command == "demo")
        windowed = line.Take("--windowed");
    if (command == "dump")
        all = line.Take("--all");
    // Commands that take exactly one operand. The table settles the count only; the branches below
    // still choose what runs.
    static const char* const kOneOperand[] = {"dump",
                                              "list",
                                              "json",
                                              "seeds",
                                              "mesh-seeds",
                                              "occlusion-seeds",
                                              "light-probes-seeds",
                                              "billboard-seeds",
                                              "tree-wind-seeds",
                                              "avatar-seeds",
                                              "clip-seeds",
                                              "controller-seeds",
                                              "demo"};
    const bool oneOperand = std::find_if(std::begin(kOneOperand), std::end(kOneOperand),
                                         [&](const char* name) { return command == name; }) != std::end(kOneOperand);
    // An unknown or missing command expects size_t(-1) operands, a count no command line can
    // reach, so it fails the comparison below. "extract a.bundle" has one operand where two are
    // expected and fails as well, while "list a.bundle" passes.
    const size_t expected = command == "build" || command == "extract" ? 2 : oneOperand ? 1 : size_t(-1);
    if (!line.options.empty() || operands != expected)
    {
        PrintUsage(stderr);
        return 2;
    }
    // The check above leaves only commands with one or two operands, so index 1 exists here and
    // index 2 is read only when there are two. Both pointers look into the strings of `line`,
    // which must therefore stay unchanged until the command has returned.
    const char* first = line.positional[1].c_str();
    const char* second = operands > 1 ? line.positional[2].c_str() : nullptr;
    // Comes after the check of the command line, so a mistyped command prints its usage without
    // any set-up. The engine's start further down relies on this call and the next having run, in
    // this order.
    InitializeMainThreadMemory();
    ExecuteStaticInitCallbacks();
    // Text in, text out: no engine objects.
    if (command == "json")
        return RunJsonCommand(first, stdout, stderr);
    StartEngineForGameBuilder();

    if (command == "dump")
        return RunDumpCommand(first, all, stdout, stderr);
    if (command == "list")
        return RunListCommand(first, stdout, stderr);
    if (command == "extract")
        return RunExtractCommand(first, second, stdout, stderr);
    if (command == "build")
        return RunWithBuildConsole([&] { return RunBuildCommand(first, second, archive, windowed, stderr); });
    // The demo is an ordinary build with a built-in description, so its single operand is the
    // output folder, not the description. It never makes an archive: "demo --archive DIR" was
    // already refused, as --archive is taken only for build.
    if (command == "demo")
        return RunWithBuildConsole([&]
                                   { return RunBuildCommand(DemoDescriptionPath(), first, false, windowed, stderr); });

    // Only the seed commands get this far; every other accepted command has returned above. Each
    // writes into the folder given as `first` and reports failure through `error`.
    QueltStr error;
    bool written;
    // The last else stands for "seeds". A name added to kOneOperand without a branch of its own
    // would end up there too and write the class seeds.
    if (command == "mesh-seeds")
        written = WriteMeshSeedFiles(first, &error);
    else if (command == "light-probes-seeds")
        written = WriteLightProbesSeedFiles(first, &error);
    else if (command == "occlusion-seeds")
        written = WriteOcclusionSeedFiles(first, &error);
    else if (command == "billboard-seeds")
        written = WriteBillboardSeedFiles(first, &error);
    else if (command == "tree-wind-seeds")
        written = WriteTreeWindSeedFiles(first, &error);
    else if (command == "avatar-seeds")
        written = WriteAvatarSeedFiles(first, &error);
    else if (command == "clip-seeds")
        written = WriteAnimationClipSeedFiles(first, &error);
    else if (command == "controller-seeds")
        written = WriteAnimatorControllerSeedFiles(first, &error);
    else
        written = WriteClassSeedFiles(first, &error);
    if (!written)
    {
        std::fprintf(stderr, "GameBuilder: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
