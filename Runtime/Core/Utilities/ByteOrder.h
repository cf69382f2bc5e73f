#pragma once
// Unaligned big- and little-endian words in byte buffers, for wire formats
// and files. Plain functions; any thread.

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace byte_order_detail
{
template <typename T> inline T Swap(T v)
{
    if constexpr (sizeof(T) == 2)
        return T(__builtin_bswap16(v));
    else if constexpr (sizeof(T) == 4)
        return T(__builtin_bswap32(v));
    else
        return T(__builtin_bswap64(v));
}
template <typename T, std::endian Order> inline void Put(uint8_t* p, T v)
{
    if constexpr (std::endian::native != Order)
        v = Swap(v);
    std::memcpy(p, &v, sizeof(v));
}
template <typename T, std::endian Order> inline T Get(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof(v));
    if constexpr (std::endian::native != Order)
        v = Swap(v);
    return v;
}
} // namespace byte_order_detail

inline void PutBig16(uint8_t* p, uint16_t v)
{
    byte_order_detail::Put<uint16_t, std::endian::big>(p, v);
}
inline void PutBig32(uint8_t* p, uint32_t v)
{
    byte_order_detail::Put<uint32_t, std::endian::big>(p, v);
}
inline void PutBig64(uint8_t* p, uint64_t v)
{
    byte_order_detail::Put<uint64_t, std::endian::big>(p, v);
}
inline void PutLittle16(uint8_t* p, uint16_t v)
{
    byte_order_detail::Put<uint16_t, std::endian::little>(p, v);
}
inline void PutLittle32(uint8_t* p, uint32_t v)
{
    byte_order_detail::Put<uint32_t, std::endian::little>(p, v);
}
inline void PutLittle64(uint8_t* p, uint64_t v)
{
    byte_order_detail::Put<uint64_t, std::endian::little>(p, v);
}

inline uint16_t GetBig16(const uint8_t* p)
{
    return byte_order_detail::Get<uint16_t, std::endian::big>(p);
}
inline uint32_t GetBig32(const uint8_t* p)
{
    return byte_order_detail::Get<uint32_t, std::endian::big>(p);
}
inline uint64_t GetBig64(const uint8_t* p)
{
    return byte_order_detail::Get<uint64_t, std::endian::big>(p);
}
inline uint16_t GetLittle16(const uint8_t* p)
{
    return byte_order_detail::Get<uint16_t, std::endian::little>(p);
}
inline uint32_t GetLittle32(const uint8_t* p)
{
    return byte_order_detail::Get<uint32_t, std::endian::little>(p);
}
inline uint64_t GetLittle64(const uint8_t* p)
{
    return byte_order_detail::Get<uint64_t, std::endian::little>(p);
}

// Appends the word at the end of out.
inline void AppendBig16(std::vector<uint8_t>& out, uint16_t v)
{
    const size_t at = out.size();
    out.resize(at + 2);
    PutBig16(out.data() + at, v);
}
inline void AppendBig32(std::vector<uint8_t>& out, uint32_t v)
{
    const size_t at = out.size();
    out.resize(at + 4);
    PutBig32(out.data() + at, v);
}
inline void AppendLittle32(std::vector<uint8_t>& out, uint32_t v)
{
    const size_t at = out.size();
    out.resize(at + 4);
    PutLittle32(out.data() + at, v);
}

// For formats written in the order of the machine that wrote them: a word in
// this machine's order, and a word's bytes reversed in place.
inline uint32_t GetNative32(const uint8_t* p)
{
    return byte_order_detail::Get<uint32_t, std::endian::native>(p);
}
inline void Reverse16(uint8_t* p)
{
    byte_order_detail::Put<uint16_t, std::endian::native>(
        p, byte_order_detail::Swap(byte_order_detail::Get<uint16_t, std::endian::native>(p)));
}
inline void Reverse32(uint8_t* p)
{
    byte_order_detail::Put<uint32_t, std::endian::native>(
        p, byte_order_detail::Swap(byte_order_detail::Get<uint32_t, std::endian::native>(p)));
}
