/*
 * Keeps the body in one anonymous mapping that grows by whole pages. The fields change only after
 * the system call has succeeded, so a refused reserve leaves the old bytes usable.
 */
#include "Runtime/Web/WebBodyBuffer.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
size_t RoundToPages(size_t bytes)
{
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, 5000 becomes 8192 and 4096 stays as it is.
    return (bytes + page - 1) / page * page;
}
} // namespace

bool WebBodyBuffer::reserve(size_t capacity)
{
    if (capacity <= m_Capacity)
        return true;
    // Near the top of size_t the rounding wraps to a smaller number, which the next check turns
    // into a refusal.
    const size_t rounded = RoundToPages(capacity);
    if (rounded < capacity)
        return false;
    void* p = m_Data == nullptr ? mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                : mremap(m_Data, m_Capacity, rounded, MREMAP_MAYMOVE);
    if (p == MAP_FAILED)
        return false;
    // Large bodies in large pages: a fault for every 4 KiB would cost more
    // than the copy of the bytes.
    if (rounded >= (size_t(2) << 20))
        madvise(p, rounded, MADV_HUGEPAGE);
    m_Data = static_cast<uint8_t*>(p);
    m_Capacity = rounded;
    return true;
}

void WebBodyBuffer::append(const void* bytes, size_t count)
{
    // Before any reserve m_Data is null, and memcpy must not be given a null pointer even for no
    // bytes.
    if (count == 0)
        return;
    std::memcpy(m_Data + m_Size, bytes, count);
    m_Size += count;
}

void WebBodyBuffer::Free()
{
    if (m_Data != nullptr)
        munmap(m_Data, m_Capacity);
    m_Data = nullptr;
    m_Size = 0;
    m_Capacity = 0;
}
