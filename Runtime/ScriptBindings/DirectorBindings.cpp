/*
 * Holds the one table pointer behind the director calls and generates a forwarding function for
 * each row of the call list. A forwarder reads the pointer anew each time, so setting or clearing
 * the table takes effect at the next call.
 */
#include "Runtime/ScriptBindings/DirectorBindings.h"

namespace
{
const DirectorScriptCalls* gCalls = nullptr;
} // namespace

void SetDirectorScriptCalls(const DirectorScriptCalls* calls)
{
    gCalls = calls;
}

const DirectorScriptCalls* GetDirectorScriptCalls()
{
    return gCalls;
}

namespace DirectorICalls
{
// Each forwards to the module's call, or answers the type's zero without it.
#define QUELT_DIRECTOR_CALL_DEFINITION(cls, method, result, parameters, arguments)                                     \
    result cls##_##method parameters                                                                                   \
    {                                                                                                                  \
        return gCalls != nullptr && gCalls->cls##_##method != nullptr ? gCalls->cls##_##method arguments : result();   \
    }
// For void rows result() is void(), a valid operand of ?:, so one macro body serves calls with and
// without a result.
QUELT_DIRECTOR_SCRIPT_CALLS(QUELT_DIRECTOR_CALL_DEFINITION)
#undef QUELT_DIRECTOR_CALL_DEFINITION
} // namespace DirectorICalls
