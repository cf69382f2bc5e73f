#pragma once
// A small holder of 16-bit text (not terminated) that owns its buffer
// (label UTF16String) or borrows a managed string's characters. Value type:
// one thread at a time.

#include <cstdint>

typedef struct _MonoString MonoString;

// What the scripting runtime lends the core for managed strings: a 32-bit
// length in UTF-16 units, the characters, and creation from zero-terminated
// UTF-16 text (an empty managed string when creation fails). Installed by the
// scripting runtime when it loads; without it no managed string exists.
struct ScriptingStringFunctions
{
    int32_t (*getLength)(MonoString* string);
    const char16_t* (*getChars)(MonoString* string);
    MonoString* (*fromUTF16)(const char16_t* text);
};
void SetScriptingStringFunctions(const ScriptingStringFunctions* functions);

class UTF16String
{
public:
    UTF16String() : m_Text(nullptr), m_Length(0), m_Owns(false) {}
    explicit UTF16String(const char* utf8) : UTF16String() { InitFromUTF8(utf8); }
    UTF16String(const UTF16String& other);
    UTF16String& operator=(const UTF16String& other);
    ~UTF16String();

    void InitFromUTF8(const char* utf8);
    // Points at the managed string's characters without copying.
    void BorrowMonoString(MonoString* string);
    // Null for an empty string.
    MonoString* GetMonoString() const;

    const char16_t* GetText() const { return m_Text; }
    int32_t GetLength() const { return m_Length; }
    bool OwnsBuffer() const { return m_Owns; }

private:
    void FreeOwned();

    char16_t* m_Text;
    int32_t m_Length;
    bool m_Owns;
};
