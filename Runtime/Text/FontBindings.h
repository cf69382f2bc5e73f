#pragma once
// The internal calls of the managed Font, registered by the text module.

struct TextInternalCallRow
{
    const char* name;
    const void* function;
};
// Ends with a null row.
const TextInternalCallRow* GetFontInternalCalls();
// Registers them and tells scripts about texture rebuilds from then on.
void RegisterFontInternalCalls();
