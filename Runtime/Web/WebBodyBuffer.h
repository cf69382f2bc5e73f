#pragma once
// The bytes of a downloaded body, in pages of their own outside the engine's
// heaps: reserved room costs no memory until bytes land in it, growing moves
// pages rather than bytes (mremap), and freeing gives every page back at
// once. Not locked: the owner guards it.

#include <cstddef>
#include <cstdint>

class WebBodyBuffer
{
public:
    WebBodyBuffer() = default;
    WebBodyBuffer(const WebBodyBuffer&) = delete;
    WebBodyBuffer& operator=(const WebBodyBuffer&) = delete;
    ~WebBodyBuffer() { Free(); }

    const uint8_t* data() const { return m_Data; }
    size_t size() const { return m_Size; }
    size_t capacity() const { return m_Capacity; }
    bool empty() const { return m_Size == 0; }

    // Room for at least `capacity` bytes, the bytes kept; false (nothing
    // changed) when the system gives no room.
    bool reserve(size_t capacity);
    // The bytes after those kept; the room must be there (reserve first).
    void append(const void* bytes, size_t count);
    // Bytes and room go back to the system.
    void Free();

private:
    uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
};
