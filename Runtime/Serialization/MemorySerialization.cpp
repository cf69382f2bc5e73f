/*
 * Round-trips an object through a flat byte buffer, and builds a copy operation out of the two
 * directions. The copy first checks that both objects share a layout, because the streamed form
 * carries no field names or types to check against. It then writes the source into a temporary
 * buffer, reads that into the destination and awakens it. Both directions run through the object's
 * VirtualRedirectTransfer, so the flags have to match for the fields to line up.
 */
#include "Runtime/Serialization/MemorySerialization.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

void WriteObjectToBuffer(Object& object, dynamic_array<uint8_t>& buffer, uint32_t flags)
{
    // The size check at the end compares the whole buffer with the written position, so leftover
    // bytes would make it fail.
    buffer.clear_dealloc();
    MemoryCacheWriter memoryCache(buffer);
    StreamedBinaryWrite<false> writeStream;
    CachedWriter& writeCache = writeStream.Init(flags, BuildTargetSelection::NoTarget());
    writeCache.StartWriting(memoryCache);
    object.VirtualRedirectTransfer(writeStream);
    const uint64_t written = writeCache.GetPosition();
    const bool completed = writeCache.FinishWriting();
    if (!completed || buffer.size() != written)
        ErrorString("Error while writing serialized data.");
}

void ReadObjectFromBuffer(Object& object, dynamic_array<uint8_t>& buffer, uint32_t flags)
{
    MemoryCacheReader memoryCache(buffer);
    StreamedBinaryRead<false> readStream;
    readStream.SetMemoryLabel(object.GetMemoryLabel());
    CachedReader& readCache = readStream.Init(flags);
    readCache.StartReading(memoryCache, 0, buffer.size());
    object.VirtualRedirectTransfer(readStream);
    const uint64_t end = readCache.FinishReading();
    // A short buffer stops the position at its end and marks the reader, so
    // both are checked.
    if (end > buffer.size() || readCache.IsOutOfBounds())
        ErrorString("Error while reading serialized data.");
}

void CopyObjectBySerialization(Object& source, Object& destination)
{
    if (source.GetClassID() != destination.GetClassID())
    {
        ErrorString("Source and Destination Types do not match");
        return;
    }
    // Equal class IDs do not settle the layout for such objects: two instances can differ in their
    // fields, so their trees are compared.
    if (source.GetNeedsPerObjectTypeTree())
    {
        TypeTree sourceTree(kMemTypeTree);
        TypeTree destinationTree(kMemTypeTree);
        BuildObjectTypeTree(source, sourceTree, kIsCloningObject);
        BuildObjectTypeTree(destination, destinationTree, kIsCloningObject);
        if (!IsEqual(sourceTree.Root(), destinationTree.Root()))
        {
            ErrorString("Source and Destination Types do not match");
            return;
        }
    }
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    WriteObjectToBuffer(source, buffer, kIsCloningObject);
    ReadObjectFromBuffer(destination, buffer, kIsCloningObject);
    // Runs after the read, so the destination awakens with its new field values.
    destination.AwakeFromLoad(kAwakeCreatedFromCode);
}
