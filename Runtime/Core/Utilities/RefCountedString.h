#pragma once
// The engine's shared immutable string (object, game object and tag names).
// Copies share one heap block with a reference count; texts of the built-in
// common string block are never copied. The count changes atomically, so
// copies may be made and dropped on any thread; one RefCountedString object
// is not shared between threads while it is assigned.

#include "Runtime/Core/Allocator/MemoryLabels.h"

#include <cstdint>

class RefCountedString
{
public:
    RefCountedString() : m_Text(nullptr) {}
    RefCountedString(const RefCountedString& other) : m_Text(nullptr) { Assign(other); }
    ~RefCountedString() { Release(); }
    RefCountedString& operator=(const RefCountedString& other)
    {
        if (this != &other)
            Assign(other);
        return *this;
    }

    // The text must not be null.
    void SetText(const char* text, MemLabelIdentifier label = kMemString);
    void Assign(const RefCountedString& other);
    void Release();
    // Releases, then points at the built-in empty string.
    void Clear();

    // Null only for a string never set (or released).
    const char* c_str() const { return m_Text; }
    bool IsBuiltin() const;
    // The number of sharers of a heap text; 0 for a built-in or null text.
    uint32_t GetRefCount() const;

    enum : uint32_t
    {
        // A block shared this many times is not shared further: the next
        // copy gets a block of its own, so the 16-bit count cannot overflow.
        kMaxRefCount = 0xFFFF
    };

private:
    bool IsHeapText() const { return m_Text && !IsBuiltin(); }
    void CopyText(const char* text, MemLabelIdentifier label);

    // Null, built-in, or 4 bytes into a heap block: a 32-bit header (label in
    // the high 16 bits, count in the low 16) followed by the text and a NUL.
    const char* m_Text;
};
