// What a build keeps of the engine's console: the lines every build prints
// go, any other line stays, in order.

#include "Tools/GameBuilder/BuildConsole.h"

#include <gtest/gtest.h>

namespace
{
// Each case compares the whole returned text, so the order of the kept lines and their newlines
// are checked along with which lines go.
TEST(BuildConsole, DropsOnlyTheLinesEveryBuildPrints)
{
    // Splits into four lines: the message, a single space, the source line and an empty line. The
    // filter takes them as one block only when the third starts with "(Filename: "; otherwise just
    // the message would go. The path and number after that prefix are free.
    const std::string missing = "The referenced script on this Behaviour is missing!\n \n"
                                "(Filename: /src/Runtime/Mono/MonoBehaviour.cpp Line: 45)\n\n";
    // The same block shape with another source path, so both warnings run through the same
    // skipping code.
    const std::string noMesh = "Failed to create agent because there is no valid NavMesh\n \n"
                               "(Filename: /src/Runtime/Navigation/NavMeshAgent.cpp Line: 208)\n\n";
    const struct
    {
        const char* label;
        // A std::string, so that a case can join the blocks above to its literals. The first case
        // puts three blocks back to back: after each one the filter must resume exactly on the
        // next message.
        std::string console;
        // Equals the input where nothing may go. "Mono path[0] = '/a' and more" stays because a
        // pattern must match the entire line, and "last words" must not gain a newline.
        std::string kept;
    } cases[] = {
        {"a good build",
         "Mono path[0] = '/out/.G.building-1-abc/Managed'\nMono path[1] = '/out/x/Mono/x86_64'\n"
         "Mono config path = '/out/x/Mono/x86_64/etc'\n"
         "WARNING: The requested runtime version \"v2.0.50727\" is unavailable.\n"
         "Using default runtime: v4.0.30319\nBegin MonoManager ReloadAssembly\n"
         "- Completed reload, in  0.003 seconds\n"
         "Platform assembly: /out/.G.building-1-abc/Managed/System.Core.dll (this message is harmless)\n"
         "Non platform assembly: /out/.G.building-1-abc/Managed/Assembly-CSharp.dll (this message is harmless)\n" +
             missing + noMesh + missing,
         ""},
        {"other lines stay",
         "Mono path[0] = '/a'\nShader error in 'X': bad pass\n" + missing + "WARNING: Shader Unsupported: 'Y'\n",
         "Shader error in 'X': bad pass\nWARNING: Shader Unsupported: 'Y'\n"},
        {"a missing script of a game object is no build-time line",
         "The referenced script on this Behaviour (Game Object 'A') is missing!\n",
         "The referenced script on this Behaviour (Game Object 'A') is missing!\n"},
        {"an agent too far from a mesh is no build-time line",
         "Failed to create agent because it is not close enough to the NavMesh\n",
         "Failed to create agent because it is not close enough to the NavMesh\n"},
        {"an assembly that fails to load stays",
         "Platform assembly: /m/System.Core.dll (this message is harmless)\n"
         "Loading script assembly \"/m/Assembly-CSharp.dll\" failed!\n",
         "Loading script assembly \"/m/Assembly-CSharp.dll\" failed!\n"},
        {"no newline at the end", "last words", "last words"},
        {"lines that only begin like one", "Mono path[0] = '/a' and more\nBegin MonoManager ReloadAssembly now\n",
         "Mono path[0] = '/a' and more\nBegin MonoManager ReloadAssembly now\n"},
    };
    for (const auto& c : cases)
    {
        // Names the failing case, since all of them share one expectation.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(DropBuildTimeConsoleLines(c.console), c.kept);
    }
}
} // namespace
