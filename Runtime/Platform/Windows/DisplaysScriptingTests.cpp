#include "Runtime/Platform/Windows/Displays.h"

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingRuntimeForTests.h"
#include "Runtime/Platform/Windows/ScreenLayoutForTests.h"

#include <cstdint>
#include <vector>

namespace
{
typedef ScreenLayoutTest DisplaysScriptingTest;

// The native index of each display the engine assembly lists, in order.
std::vector<intptr_t> ManagedDisplays()
{
    std::vector<intptr_t> out;
    MonoClass* display = Scripting::LookupClass("QueltEngine.dll", "QueltEngine", "Display");
    if (display == nullptr)
        return out;
    MonoArray* displays = nullptr;
    gMono.mono_field_static_get_value(gMono.mono_class_vtable(gMono.mono_domain_get(), display),
                                      Scripting::FindFieldByName(display, "displays"), &displays);
    MonoClassField* native = Scripting::FindFieldByName(display, "nativeDisplay");
    for (int64_t i = 0; i < Scripting::GetArrayLengthSafe(displays); ++i)
    {
        intptr_t value = -1;
        gMono.mono_field_get_value(Scripting::GetArrayElementObject(displays, size_t(i)), native, &value);
        out.push_back(value);
    }
    return out;
}

// Scripts learn the display table: one managed display per entry, by index.
TEST_F(DisplaysScriptingTest, ScriptsGetOneDisplayPerEntryOfTheTable)
{
    QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
    GetCoreScriptingClasses();
    UseMonitors({TestMonitor(0, 0, 1920, 1080, true), TestMonitor(1920, 0, 1280, 1024, false),
                 TestMonitor(-1920, 0, 1600, 900, false)});
    ASSERT_EQ(GetDisplayCount(), 3);
    NotifyScriptsOfDisplays();
    EXPECT_EQ(ManagedDisplays(), (std::vector<intptr_t>{0, 1, 2}));

    // A later, smaller table replaces the list.
    UseMonitors({TestMonitor(0, 0, 800, 600, true)});
    NotifyScriptsOfDisplays();
    EXPECT_EQ(ManagedDisplays(), (std::vector<intptr_t>{0}));
}
} // namespace

// Mono keeps runtime-lifetime allocations it never frees; the leak check at
// exit would report them in every test of this binary that starts it.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libmonosgen-2.0.so\n";
}
