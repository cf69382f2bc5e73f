/*
 * Keeps one heap record per window and answers the input method calls from it.
 * ImmAssociateContextEx or SetImeStringsForTests makes the record, and ImmGetContext gives out its
 * address as the handle. The calls that read or change a record find it again through FromHandle.
 * Records stay until ResetImeForTests drops them.
 */
#include "Compat/Win32/Win32Ime.h"

#include <cstring>
#include <map>
#include <memory>

namespace
{
struct Context
{
    std::u16string composition;
    std::u16string result;
    bool open = true;
    DWORD conversion = 0;
};
// The handle is the record's address, so a record must not move while it is in the map.
std::map<HWND, std::unique_ptr<Context>> gContexts;

// Compares addresses without dereferencing the handle, so a null or unknown one gives null instead
// of a bad read.
Context* FromHandle(HIMC handle)
{
    for (auto& [window, context] : gContexts)
        if (reinterpret_cast<HIMC>(context.get()) == handle)
            return context.get();
    return nullptr;
}

Context& Make(HWND window)
{
    std::unique_ptr<Context>& slot = gContexts[window];
    if (!slot)
        slot = std::make_unique<Context>();
    return *slot;
}
} // namespace

HIMC ImmGetContext(HWND window)
{
    auto found = gContexts.find(window);
    return found != gContexts.end() ? reinterpret_cast<HIMC>(found->second.get()) : nullptr;
}

BOOL ImmReleaseContext(HWND, HIMC context)
{
    return context != nullptr ? TRUE : FALSE;
}

// A window that already has a context keeps it, strings included.
BOOL ImmAssociateContextEx(HWND window, HIMC, DWORD flags)
{
    if (!(flags & IACE_DEFAULT) || !IsWindow(window))
        return FALSE;
    Make(window);
    return TRUE;
}

LONG ImmGetCompositionStringW(HIMC handle, DWORD index, void* buffer, DWORD bufferBytes)
{
    Context* context = FromHandle(handle);
    if (context == nullptr || (index != GCS_COMPSTR && index != GCS_RESULTSTR))
        return IMM_ERROR_NODATA;
    const std::u16string& text = index == GCS_COMPSTR ? context->composition : context->result;
    const DWORD bytes = DWORD(text.size() * sizeof(char16_t));
    if (buffer == nullptr || bufferBytes == 0)
        return LONG(bytes);
    // Sizes are in bytes and no terminator is added: for three characters (6 bytes) a buffer of 4
    // takes the first two and the call returns 4.
    const DWORD copied = std::min(bytes, bufferBytes);
    memcpy(buffer, text.data(), copied);
    return LONG(copied);
}

BOOL ImmSetCompositionStringW(HIMC handle, DWORD index, const void* comp, DWORD compBytes, const void*, DWORD)
{
    Context* context = FromHandle(handle);
    if (context == nullptr || index != SCS_SETSTR)
        return FALSE;
    // An odd last byte is dropped, and a null string clears the composition.
    context->composition.assign(static_cast<const char16_t*>(comp), comp != nullptr ? compBytes / 2 : 0);
    return TRUE;
}

BOOL ImmSetOpenStatus(HIMC handle, BOOL open)
{
    Context* context = FromHandle(handle);
    if (context == nullptr)
        return FALSE;
    context->open = open != FALSE;
    return TRUE;
}

BOOL ImmGetOpenStatus(HIMC handle)
{
    Context* context = FromHandle(handle);
    return context != nullptr && context->open ? TRUE : FALSE;
}

BOOL ImmGetConversionStatus(HIMC handle, DWORD* conversion, DWORD* sentence)
{
    Context* context = FromHandle(handle);
    if (context == nullptr)
        return FALSE;
    if (conversion != nullptr)
        *conversion = context->conversion;
    if (sentence != nullptr)
        *sentence = 0;
    return TRUE;
}

// The open status is left as it was.
void SetImeStringsForTests(HWND window, const std::u16string& composition, const std::u16string& result,
                           DWORD conversion)
{
    Context& context = Make(window);
    context.composition = composition;
    context.result = result;
    context.conversion = conversion;
}

void ResetImeForTests()
{
    gContexts.clear();
}
