#pragma once
// The engine's growable array: element pointer, memory label, size and
// capacity. The capacity's top bit marks memory the array does not own; such
// memory is never freed or reallocated, and growing copies into an owned
// block. Trivially copyable elements move bytewise when the block grows;
// others (strings) are move-constructed. One thread at a time.

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

template <typename T, size_t Align = alignof(T)> class dynamic_array
{
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef size_t size_type;

    static constexpr size_t kAlignment = Align < 16 ? 16 : Align;
    static constexpr size_t kNotOwnedBit = size_t(1) << (sizeof(size_t) * 8 - 1);

    explicit dynamic_array(MemLabelIdentifier label = kMemDynamicArray) : m_Label(label) {}
    dynamic_array(size_t count, const T& value, MemLabelIdentifier label = kMemDynamicArray) : m_Label(label)
    {
        resize_initialized(count, value);
    }
    dynamic_array(std::initializer_list<T> values, MemLabelIdentifier label = kMemDynamicArray) : m_Label(label)
    {
        assign(values.begin(), values.end());
    }
    // A label converts to any arithmetic element type, so `{label}` would
    // otherwise make a one-element array holding it; write `(label)`.
    template <typename U = T, std::enable_if_t<std::is_convertible_v<MemLabelIdentifier, U>, int> = 0>
    dynamic_array(std::initializer_list<MemLabelIdentifier>) = delete;
    // Wraps memory owned by someone else; the array never frees it.
    dynamic_array(T* data, size_t size, MemLabelIdentifier label) : m_Data(data), m_Label(label), m_Size(size)
    {
        m_Capacity = size | kNotOwnedBit;
    }
    dynamic_array(const dynamic_array& other) : m_Label(other.m_Label) { assign(other.begin(), other.end()); }
    dynamic_array(dynamic_array&& other) noexcept
        : m_Data(other.m_Data), m_Label(other.m_Label), m_Size(other.m_Size), m_Capacity(other.m_Capacity)
    {
        other.m_Data = nullptr;
        other.m_Size = 0;
        other.m_Capacity = 0;
    }
    ~dynamic_array()
    {
        destroy_range(0, m_Size);
        release_memory();
    }

    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this != &other)
        {
            destroy_range(0, m_Size);
            release_memory();
            m_Data = other.m_Data;
            m_Label = other.m_Label;
            m_Size = other.m_Size;
            m_Capacity = other.m_Capacity;
            other.m_Data = nullptr;
            other.m_Size = 0;
            other.m_Capacity = 0;
        }
        return *this;
    }

    template <typename It> void assign(It first, It last)
    {
        clear();
        const size_t n = size_t(last - first);
        reserve(n);
        for (size_t i = 0; i < n; ++i, ++first)
            new (m_Data + i) T(*first);
        m_Size = n;
    }

    // Points at external memory without taking ownership.
    void assign_external(T* data, size_t size)
    {
        destroy_range(0, m_Size);
        release_memory();
        m_Data = data;
        m_Size = size;
        m_Capacity = size | kNotOwnedBit;
    }

    T& operator[](size_t i) { return m_Data[i]; }
    const T& operator[](size_t i) const { return m_Data[i]; }
    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    iterator begin() { return m_Data; }
    iterator end() { return m_Data + m_Size; }
    const_iterator begin() const { return m_Data; }
    const_iterator end() const { return m_Data + m_Size; }
    T& front() { return m_Data[0]; }
    T& back() { return m_Data[m_Size - 1]; }
    const T& front() const { return m_Data[0]; }
    const T& back() const { return m_Data[m_Size - 1]; }

    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    size_t capacity() const { return m_Capacity & ~kNotOwnedBit; }
    bool owns_data() const { return (m_Capacity & kNotOwnedBit) == 0; }
    MemLabelIdentifier get_memory_label() const { return m_Label; }
    void set_memory_label(MemLabelIdentifier label) { m_Label = label; }

    void reserve(size_t n)
    {
        if (n > capacity() || (!owns_data() && n > m_Size))
            reallocate(n);
    }

    void push_back(const T& value)
    {
        if (m_Size == capacity() || !owns_data())
        {
            // The value may live in this array: copy it before the block moves.
            T copy(value);
            grow();
            new (m_Data + m_Size) T(std::move(copy));
        }
        else
            new (m_Data + m_Size) T(value);
        ++m_Size;
    }
    template <typename... Args> T& emplace_back(Args&&... args)
    {
        if (m_Size == capacity() || !owns_data())
            grow();
        T* p = new (m_Data + m_Size) T(std::forward<Args>(args)...);
        ++m_Size;
        return *p;
    }
    void pop_back()
    {
        --m_Size;
        destroy_range(m_Size, m_Size + 1);
    }

    void resize_uninitialized(size_t n)
    {
        static_assert(std::is_trivially_destructible_v<T>, "resize_uninitialized needs trivial elements");
        reserve(n);
        m_Size = n;
    }
    void resize_initialized(size_t n, const T& value = T())
    {
        // The value may be an element: after the block moves it is read from
        // its new place, never from the freed one.
        const T* source = &value;
        const uintptr_t at = reinterpret_cast<uintptr_t>(source);
        const uintptr_t first = reinterpret_cast<uintptr_t>(m_Data);
        const bool inside = m_Size != 0 && at >= first && at < first + m_Size * sizeof(T);
        const size_t index = inside ? (at - first) / sizeof(T) : 0;
        reserve(n);
        if (inside)
            source = m_Data + index;
        for (size_t i = m_Size; i < n; ++i)
            new (m_Data + i) T(*source);
        destroy_range(n, m_Size);
        m_Size = n;
    }

    // As the standard containers: new elements are value-initialised.
    void resize(size_t n) { resize_initialized(n, T()); }

    iterator erase(iterator it)
    {
        const size_t i = size_t(it - m_Data);
        std::move(m_Data + i + 1, m_Data + m_Size, m_Data + i);
        pop_back();
        return m_Data + i;
    }
    iterator insert(iterator it, const T& value)
    {
        const size_t i = size_t(it - m_Data);
        push_back(value);
        for (size_t j = m_Size - 1; j > i; --j)
            std::swap(m_Data[j], m_Data[j - 1]);
        return m_Data + i;
    }

    void clear()
    {
        destroy_range(0, m_Size);
        m_Size = 0;
    }
    // Frees the storage (when owned) and leaves the array empty.
    void clear_dealloc()
    {
        clear();
        release_memory();
    }
    void shrink_to_fit()
    {
        if (owns_data() && capacity() != m_Size)
            reallocate(m_Size);
    }

private:
    void grow()
    {
        const size_t cap = capacity();
        reallocate(cap == 0 ? 1 : cap * 2);
    }

    void reallocate(size_t n)
    {
        T* block = nullptr;
        if (n != 0)
        {
            block = static_cast<T*>(malloc_internal(n * sizeof(T), kAlignment, m_Label, 0, __FILE__, __LINE__));
            const size_t keep = m_Size < n ? m_Size : n;
            if constexpr (std::is_trivially_copyable_v<T>)
            {
                if (keep != 0)
                    std::memcpy(static_cast<void*>(block), static_cast<const void*>(m_Data), keep * sizeof(T));
            }
            else
            {
                // Elements that own memory (strings) are moved, never copied
                // bit for bit; borrowed ones are copied and left to their owner.
                for (size_t i = 0; i < keep; ++i)
                {
                    if (owns_data())
                        new (block + i) T(std::move(m_Data[i]));
                    else
                        new (block + i) T(m_Data[i]);
                }
                if (owns_data())
                    destroy_range(0, m_Size);
            }
        }
        if (owns_data() && m_Data)
            free_alloc_internal(m_Data, m_Label);
        m_Data = block;
        m_Capacity = n;
    }

    void release_memory()
    {
        if (owns_data() && m_Data)
            free_alloc_internal(m_Data, m_Label);
        m_Data = nullptr;
        m_Capacity = 0;
    }

    void destroy_range(size_t from, size_t to)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (size_t i = from; i < to; ++i)
                m_Data[i].~T();
    }

    T* m_Data = nullptr;
    MemLabelIdentifier m_Label;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
};
