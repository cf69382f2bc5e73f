#pragma once
// Packs one value at a time into or out of a bit stream, plain or as a delta
// against the previous state of the same object. A packer lives for one
// pass; its user owns the stream and both states (main thread).

#include "Compat/RakNet/BitStream.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/LegacyNetworking/NetworkViewID.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class StatePacker
{
public:
    // A plain packer.
    StatePacker(RakNet::BitStream& stream, bool reading);
    // A delta packer: values are compared with, and recorded beside, the states.
    StatePacker(RakNet::BitStream& stream, std::vector<unsigned char>* newState, const unsigned char* previousState,
                int previousStateSize, bool reading);

    void Serialize(bool& value);
    void Serialize(char& value);
    void Serialize(short& value);
    void Serialize(int& value);
    void Serialize(float& value, float maxDelta = 0.00001f);
    void Serialize(Vector3f& value, float maxDelta = 0.00001f);
    void Serialize(Quaternionf& value, float maxDelta = 0.00001f);
    // A run of floats, each with its own max delta: the stream and the state
    // of one Serialize per float, gathered into few stream writes.
    void Serialize(float* values, const float* maxDeltas, int count);
    void Serialize(NetworkViewID& value);
    void Serialize(std::string& value);
    // Plain packers only.
    void Serialize(char* bytes, int count);

    bool IsReading() const { return m_Reading; }
    bool IsWriting() const { return !m_Reading; }
    bool HasWrittenData() const { return m_Written; }
    bool HasReadOutOfBounds() const { return !m_ReadOk; }
    // Cleared when a value could not go into the stream (a view ID outside
    // every encodable range): the caller must not send the stream.
    bool WriteOk() const { return m_WriteOk; }
    int GetWritePosition() const { return m_WritePosition; }

    // The delta form of a run of at most kMaxFloatRun floats, in two steps
    // for writers that put it behind bits of their own. The first compares
    // the floats with the previous state (previousBytes of it there, floats
    // it lacks taken as zero), stores the new state at out and returns which
    // floats moved (bit i for float i); the second puts the run's bits.
    static constexpr int kMaxFloatRun = 16;
    static uint32_t CompareFloatRun(const float* values, const float* maxDeltas, int count,
                                    const unsigned char* previous, int previousBytes, unsigned char* out);
    static void PutFloatRun(RakNet::BitWriter& writer, const float* values, uint32_t changed, int count)
    {
        // Each changed float is its one bit and its value behind the zero
        // bits of the unchanged ones before it, as one number of at most 48
        // bits (inline: the writer stays in registers).
        static_assert(kMaxFloatRun <= 31);
        int next = 0;
        for (uint32_t rest = changed; rest != 0; rest &= rest - 1)
        {
            const int at = std::countr_zero(rest);
            writer.PutFit(uint64_t(1) << 32 | std::bit_cast<uint32_t>(values[at]), unsigned(at - next) + 33);
            next = at + 1;
        }
        if (count > next)
            writer.Skip(unsigned(count - next));
    }

private:
    template <typename T> T TakePrevious();
    std::string TakePreviousText();
    unsigned char* RecordSpace(size_t bytes);
    template <typename T> void Record(const T& value);
    void RecordText(const std::string& value);
    template <typename T> void SerializeNumber(T& value);

    RakNet::BitStream& m_Stream;
    int m_ReadPosition = 0;
    const unsigned char* m_Previous = nullptr;
    int m_PreviousSize = 0;
    std::vector<unsigned char>* m_New = nullptr;
    int m_WritePosition = 0;
    bool m_Written = false;
    bool m_Reading;
    bool m_ReadOk = true;
    bool m_WriteOk = true;
};

inline uint32_t StatePacker::CompareFloatRun(const float* values, const float* maxDeltas, int count,
                                             const unsigned char* previous, int previousBytes, unsigned char* out)
{
    // The previous floats, or zeros for those the previous state lacks.
    float previousRun[kMaxFloatRun];
    if (previous == nullptr || previousBytes < int(sizeof(float)) * count)
    {
        for (int i = 0; i < count; ++i)
        {
            previousRun[i] = 0.0f;
            if (previous != nullptr && int(sizeof(float)) * (i + 1) <= previousBytes)
                std::memcpy(&previousRun[i], previous + sizeof(float) * size_t(i), sizeof(float));
        }
        previous = reinterpret_cast<const unsigned char*>(previousRun);
    }
    // Which floats moved by more than their max delta (bit i for float i),
    // and the new state: an unchanged float records the old value, so that
    // drift adds up until it is sent.
    uint32_t changed = 0;
    int i = 0;
#if defined(__SSE2__)
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    for (; i + 4 <= count; i += 4)
    {
        const __m128 value = _mm_loadu_ps(values + i);
        const __m128 before = _mm_loadu_ps(reinterpret_cast<const float*>(previous + sizeof(float) * size_t(i)));
        const __m128 moved =
            _mm_cmpnle_ps(_mm_and_ps(_mm_sub_ps(value, before), magnitude), _mm_loadu_ps(maxDeltas + i));
        _mm_storeu_ps(reinterpret_cast<float*>(out + sizeof(float) * size_t(i)),
                      _mm_or_ps(_mm_and_ps(moved, value), _mm_andnot_ps(moved, before)));
        changed |= uint32_t(_mm_movemask_ps(moved)) << i;
    }
    // Two more floats as one 8-byte load: a load across the caller's stores
    // of the run (an overlapping last four) waits for them to reach the cache.
    if (i + 2 <= count)
    {
        auto loadTwo = [](const void* at)
        { return _mm_castsi128_ps(_mm_loadl_epi64(static_cast<const __m128i*>(at))); };
        const __m128 value = loadTwo(values + i);
        const __m128 before = loadTwo(previous + sizeof(float) * size_t(i));
        const __m128 moved = _mm_cmpnle_ps(_mm_and_ps(_mm_sub_ps(value, before), magnitude), loadTwo(maxDeltas + i));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + sizeof(float) * size_t(i)),
                         _mm_castps_si128(_mm_or_ps(_mm_and_ps(moved, value), _mm_andnot_ps(moved, before))));
        changed |= (uint32_t(_mm_movemask_ps(moved)) & 3u) << i;
        i += 2;
    }
#endif
    for (; i < count; ++i)
    {
        float before;
        std::memcpy(&before, previous + sizeof(float) * size_t(i), sizeof(float));
        const bool moved = !(std::fabs(values[i] - before) <= maxDeltas[i]);
        std::memcpy(out + sizeof(float) * size_t(i), moved ? &values[i] : &before, sizeof(float));
        changed |= uint32_t(moved) << i;
    }
    return changed;
}
