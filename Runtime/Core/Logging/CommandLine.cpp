/*
 * Keeps the argument array in file-level variables and looks options up by a linear scan on each
 * query, so nothing is indexed or cached except three flags. SetupArgv fills those variables first
 * and then derives the flags and the stack-trace type through the same lookups that callers use.
 * Value queries build on FindOption, which settles on the first match.
 */
#include "Runtime/Core/Logging/CommandLine.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringUtilities.h"

namespace
{
int gArgc = 0;
const char* const* gArgv = nullptr;
bool gBatchMode = false;
bool gAutomated = false;
bool gRunNativeTests = false;

// The index of the first argument that is the option, or -1.
int FindOption(const QueltStr& name)
{
    QueltStr option("-");
    option += name;
    for (int i = 0; i < gArgc; ++i)
        if (gArgv[i] && StrICmp(gArgv[i], option.c_str()) == 0)
            return i;
    return -1;
}
} // namespace

void SetupArgv(int argc, const char* const* argv)
{
    // A null array forces the count to 0, which keeps the loops bounded by gArgc from reading
    // gArgv.
    gArgc = argv ? argc : 0;
    gArgv = argv;
    gBatchMode = HasARGV("batchmode");
    gAutomated = HasARGV("automated");
    gRunNativeTests = HasARGV("runNativeTests");
    if (HasARGV("stackTraceLogType"))
    {
        // Exact and with case: "full" leaves the default.
        const QueltStr value = GetFirstValueForARGV("stackTraceLogType");
        if (value == "None")
            SetStackTraceLogType(kStackTraceLogNone);
        else if (value == "ScriptOnly")
            SetStackTraceLogType(kStackTraceLogScriptOnly);
        else if (value == "Full")
            SetStackTraceLogType(kStackTraceLogFull);
    }
}

int GetArgc()
{
    return gArgc;
}

const char* GetArgvAt(int index)
{
    return index >= 0 && index < gArgc ? gArgv[index] : nullptr;
}

bool HasARGV(const QueltStr& name)
{
    return FindOption(name) != -1;
}

QueltStrArray GetValuesForARGV(const QueltStr& name)
{
    QueltStrArray values;
    const int option = FindOption(name);
    if (option == -1)
        return values;
    // An empty argument counts as a value, since its first character is the terminator and not
    // '-'.
    for (int i = option + 1; i < gArgc && gArgv[i] && gArgv[i][0] != '-'; ++i)
        values.emplace_back(gArgv[i]);
    return values;
}

QueltStr GetFirstValueForARGV(const QueltStr& name)
{
    const QueltStrArray values = GetValuesForARGV(name);
    // Empty both for an absent option and for one without values; HasARGV tells them apart.
    return values.empty() ? QueltStr() : values.front();
}

bool IsBatchMode()
{
    return gBatchMode;
}
bool IsInteractiveSession()
{
    return !gBatchMode && !gAutomated;
}
bool ShouldRunNativeTests()
{
    return gRunNativeTests;
}
