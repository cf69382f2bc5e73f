#pragma once
// Test helpers: one value as the single field of a root node, moved through
// each transfer kind over a byte array in memory.

#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"

#include <cstdint>
#include <vector>

namespace TransferTesting
{
struct ReadOutcome
{
    bool outOfBounds;
    bool corrupted;
};

inline dynamic_array<uint8_t> Bytes(const std::vector<uint8_t>& values)
{
    dynamic_array<uint8_t> bytes;
    for (uint8_t b : values)
        bytes.push_back(b);
    return bytes;
}

inline std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Calls body(transfer) with a streamed writer; returns the bytes.
template <bool kSwap, class Body> dynamic_array<uint8_t> WriteWith(Body body)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter backEnd(bytes);
    StreamedBinaryWrite<kSwap> writer;
    CachedWriter& cache = writer.Init(0, BuildTargetSelection::NoTarget());
    cache.StartWriting(backEnd);
    body(writer);
    cache.FinishWriting();
    return bytes;
}

template <bool kSwap, class T> dynamic_array<uint8_t> WriteField(T& value, const char* name = "value")
{
    return WriteWith<kSwap>([&](StreamedBinaryWrite<kSwap>& writer) { writer.Transfer(value, name); });
}

// Calls body(transfer) with a streamed reader over the bytes.
template <bool kSwap, class Body> ReadOutcome ReadWith(dynamic_array<uint8_t>& bytes, Body body, uint32_t flags = 0)
{
    MemoryCacheReader backEnd(bytes);
    StreamedBinaryRead<kSwap> reader;
    CachedReader& cache = reader.Init(flags);
    cache.StartReading(backEnd, 0, bytes.size());
    body(reader);
    const bool outOfBounds = cache.IsOutOfBounds();
    cache.FinishReading();
    return {outOfBounds, outOfBounds};
}

template <bool kSwap, class T>
ReadOutcome ReadField(dynamic_array<uint8_t>& bytes, T& value, const char* name = "value")
{
    return ReadWith<kSwap>(bytes, [&](StreamedBinaryRead<kSwap>& reader) { reader.Transfer(value, name); });
}

// The tree of a root "Base" of type "Holder"; body(proxy) adds its fields.
template <class Body> void BuildTreeWith(TypeTree& tree, Body body, void* data = nullptr, int size = 0)
{
    static char dummy;
    ProxyTransfer proxy(tree, 0, data ? data : &dummy, size);
    proxy.BeginTransfer("Base", "Holder", data ? data : &dummy, 0);
    body(proxy);
    proxy.EndTransfer();
}

template <class T> void BuildFieldTree(TypeTree& tree, T& value, const char* name = "value")
{
    BuildTreeWith(tree, [&](ProxyTransfer& proxy) { proxy.Transfer(value, name); });
}

// Reads with the tolerant reader against a stored tree made as above.
template <class Body>
ReadOutcome SafeReadWith(const TypeTree& stored, dynamic_array<uint8_t>& bytes, Body body, uint32_t flags = 0)
{
    SafeBinaryRead reader;
    CachedReader& cache = reader.Init(stored.Root(), 0, int64_t(bytes.size()), flags, kMemDefault);
    MemoryCacheReader backEnd(bytes);
    cache.StartReading(backEnd, 0, bytes.size());
    SafeBinaryRead::ConversionFunction* converter = nullptr;
    if (reader.BeginTransfer("Base", "Holder", &converter, true) > 0)
    {
        body(reader);
        reader.EndTransfer();
    }
    const bool outOfBounds = cache.IsOutOfBounds();
    cache.FinishReading();
    return {outOfBounds, reader.IsCorrupted()};
}

template <class T>
ReadOutcome SafeReadField(const TypeTree& stored, dynamic_array<uint8_t>& bytes, T& value, uint32_t flags = 0,
                          const char* name = "value")
{
    return SafeReadWith(
        stored, bytes, [&](SafeBinaryRead& reader) { reader.Transfer(value, name); }, flags);
}
} // namespace TransferTesting
