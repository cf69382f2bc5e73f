#pragma once
// Tests: an object's streamed bytes through its transfer slots, in either
// byte order, and back.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/CachedReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

template <bool kSwap = false> std::vector<uint8_t> WriteObjectBytes(Object& object)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    MemoryCacheWriter backEnd(data);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).StartWriting(backEnd);
    object.VirtualRedirectTransfer(writer);
    EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    return std::vector<uint8_t>(data.begin(), data.end());
}

// Reads the whole buffer into the object and expects no byte to be left over.
template <bool kSwap = false> void ReadObjectBytes(const std::vector<uint8_t>& bytes, Object& object)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.begin(), bytes.end());
    MemoryCacheReader backEnd(data);
    StreamedBinaryRead<kSwap> reader;
    reader.SetMemoryLabel(object.GetMemoryLabel());
    CachedReader& cache = reader.Init(0);
    cache.StartReading(backEnd, 0, data.size());
    object.VirtualRedirectTransfer(reader);
    EXPECT_EQ(cache.FinishReading(), data.size());
    EXPECT_FALSE(cache.IsOutOfBounds());
}
