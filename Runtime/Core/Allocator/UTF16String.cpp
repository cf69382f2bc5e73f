/*
 * Holds 16-bit text as a pointer, a length and an ownership flag, and converts it from UTF-8 and
 * to and from managed strings. Methods that replace the text first call FreeOwned, so their early
 * returns leave an empty holder. Managed conversions need the function table installed beforehand.
 */
#include "Runtime/Core/Allocator/UTF16String.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/TextEncoding.h"

#include <atomic>
#include <cstring>

namespace
{
// Only the pointer is kept, so the table must outlive its use. The release store and acquire loads
// make its contents visible to the loading thread.
std::atomic<const ScriptingStringFunctions*> gScriptingStrings{nullptr};

char16_t* AllocateUnits(size_t units)
{
    return static_cast<char16_t*>(
        malloc_internal(units * sizeof(char16_t), 16, kMemUTF16String, 0, __FILE__, __LINE__));
}
} // namespace

void SetScriptingStringFunctions(const ScriptingStringFunctions* functions)
{
    gScriptingStrings.store(functions, std::memory_order_release);
}

// Starts from the empty state because the assignment runs FreeOwned, which reads the fields.
UTF16String::UTF16String(const UTF16String& other) : UTF16String()
{
    *this = other;
}

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    // Without this, self-assignment would free the text before copying it.
    if (this == &other)
        return *this;
    FreeOwned();
    if (other.m_Length > 0)
    {
        // A copy owns its buffer even when the source only borrows.
        m_Text = AllocateUnits(size_t(other.m_Length));
        std::memcpy(m_Text, other.m_Text, size_t(other.m_Length) * sizeof(char16_t));
        m_Length = other.m_Length;
        m_Owns = true;
    }
    return *this;
}

UTF16String::~UTF16String()
{
    FreeOwned();
}

void UTF16String::FreeOwned()
{
    if (m_Owns && m_Text)
        free_alloc_internal(m_Text, kMemUTF16String);
    m_Text = nullptr;
    m_Length = 0;
    m_Owns = false;
}

void UTF16String::InitFromUTF8(const char* utf8)
{
    FreeOwned();
    const size_t bytes = utf8 ? std::strlen(utf8) : 0;
    if (bytes == 0)
        return;
    // One unit per byte is always enough; 2 x bytes of storage.
    m_Text = AllocateUnits(bytes);
    m_Owns = true;
    size_t units = 0;
    ConvertUTF8ToUTF16Buffer(utf8, bytes, m_Text, &units);
    // Can be less than the buffer holds: a three-byte character such as the euro sign becomes one
    // unit.
    m_Length = int32_t(units);
}

void UTF16String::BorrowMonoString(MonoString* string)
{
    FreeOwned();
    const ScriptingStringFunctions* functions = gScriptingStrings.load(std::memory_order_acquire);
    if (!string || !functions)
        return;
    const int32_t length = functions->getLength(string);
    if (length <= 0)
        return;
    // m_Owns stays false, so FreeOwned never releases these characters; the managed string must
    // outlive their use.
    m_Text = const_cast<char16_t*>(functions->getChars(string));
    m_Length = length;
}

MonoString* UTF16String::GetMonoString() const
{
    const ScriptingStringFunctions* functions = gScriptingStrings.load(std::memory_order_acquire);
    if (m_Length == 0 || !functions)
        return nullptr;
    // The stored text has no terminator but fromUTF16 needs one: 5 units take a 12-byte temporary.
    char16_t* terminated = static_cast<char16_t*>(
        malloc_internal((size_t(m_Length) + 1) * sizeof(char16_t), 16, kMemTempAlloc, 0, __FILE__, __LINE__));
    std::memcpy(terminated, m_Text, size_t(m_Length) * sizeof(char16_t));
    terminated[m_Length] = 0;
    MonoString* result = functions->fromUTF16(terminated);
    free_alloc_internal(terminated, kMemTempAlloc);
    return result;
}
