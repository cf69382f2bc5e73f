/*
 * Keeps one process-wide pointer to the installed service. It starts at a do-nothing object and
 * returns to it on a null install, so callers can use the reference without a test.
 */
#include "Runtime/Player/Services/IScriptingStaticCalls.h"

namespace
{
class NullScriptingStaticCalls : public IScriptingStaticCalls
{
public:
    void* LookupClass(const char*, const char*, const char*) override { return nullptr; }
    void* FindMethodByName(void*, const char*, int) override { return nullptr; }
    void InvokeStatic(void*) override {}
    void InvokeStaticWithInt(void*, int) override {}
};

NullScriptingStaticCalls gNullCalls;
IScriptingStaticCalls* gCalls = &gNullCalls;
} // namespace

IScriptingStaticCalls& GetScriptingStaticCalls()
{
    return *gCalls;
}

void SetScriptingStaticCalls(IScriptingStaticCalls* calls)
{
    gCalls = calls ? calls : &gNullCalls;
}
