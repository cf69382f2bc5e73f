#pragma once
// The string argument of an internal call: the managed string as passed.

#include "Runtime/Mono/ScriptingUtility.h"

struct ICallString
{
    ScriptingStringPtr str = nullptr;

    ICallString() = default;
    explicit ICallString(ScriptingStringPtr string) : str(string) {}

    bool IsNull() const { return str == nullptr; }
    // The text up to its first zero character; empty for null.
    QueltStr AsUTF8() const;
    QueltStr ToString() const { return AsUTF8(); }
};
