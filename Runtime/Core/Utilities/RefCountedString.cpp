/*
 * Implements the shared string over two kinds of text: built-in text, used by pointer and never
 * counted or freed, and heap text with a counted header just before its first character. Setting
 * and assigning drop the old text, and the last sharer frees the block.
 */
#include "Runtime/Core/Utilities/RefCountedString.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/CommonStrings.h"

#include <atomic>
#include <cstring>

namespace
{
std::atomic<uint32_t>& Header(const char* text)
{
    return *reinterpret_cast<std::atomic<uint32_t>*>(const_cast<char*>(text) - 4);
}
static_assert(sizeof(std::atomic<uint32_t>) == 4 && std::atomic<uint32_t>::is_always_lock_free);
} // namespace

bool RefCountedString::IsBuiltin() const
{
    return IsCommonString(m_Text);
}

uint32_t RefCountedString::GetRefCount() const
{
    return IsHeapText() ? (Header(m_Text).load(std::memory_order_relaxed) & 0xFFFF) : 0;
}

void RefCountedString::CopyText(const char* text, MemLabelIdentifier label)
{
    const size_t length = std::strlen(text);
    // Five extra bytes: four for the header and one for the NUL.
    char* block = static_cast<char*>(malloc_internal(length + 5, 16, label, 0, __FILE__, __LINE__));
    new (block) std::atomic<uint32_t>((uint32_t(label) << 16) | 1u);
    std::memcpy(block + 4, text, length + 1);
    m_Text = block + 4;
}

void RefCountedString::SetText(const char* text, MemLabelIdentifier label)
{
    // The text may be our own: keep it alive until copied.
    RefCountedString old;
    // The reference moves to the local without a count change; its destructor drops it on return,
    // after the copy.
    old.m_Text = m_Text;
    m_Text = nullptr;
    if (const char* builtin = FindCommonString(GetCommonStringTable(), text))
        m_Text = builtin;
    else
        CopyText(text, label);
}

void RefCountedString::Assign(const RefCountedString& other)
{
    if (m_Text == other.m_Text)
        return;
    Release();
    if (!other.IsHeapText())
    {
        m_Text = other.m_Text;
        return;
    }
    std::atomic<uint32_t>& header = Header(other.m_Text);
    uint32_t value = header.load(std::memory_order_relaxed);
    do
    {
        // Tested again on every retry, since a failed exchange reloads the value. At the limit the
        // text is copied under the label stored in its header.
        if ((value & 0xFFFF) >= kMaxRefCount)
        {
            CopyText(other.m_Text, MemLabelIdentifier(int32_t(value >> 16)));
            return;
        }
    } while (!header.compare_exchange_weak(value, value + 1, std::memory_order_relaxed));
    m_Text = other.m_Text;
}

void RefCountedString::Release()
{
    if (IsHeapText())
    {
        // The value before the subtraction shows who was last, and still carries the label needed
        // for freeing.
        const uint32_t before = Header(m_Text).fetch_sub(1, std::memory_order_acq_rel);
        if ((before & 0xFFFF) == 1)
            free_alloc_internal(const_cast<char*>(m_Text) - 4, MemLabelIdentifier(int32_t(before >> 16)));
    }
    m_Text = nullptr;
}

void RefCountedString::Clear()
{
    Release();
    m_Text = GetCommonEmptyString();
}
