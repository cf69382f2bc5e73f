#pragma once
// What the fuzz targets over an object's stored form share: the process
// set-up that lets them produce objects, and the reading of one input, whose
// first byte picks the reader (0 native, 1 byte-swapping, 2 tolerant over
// the object's own type tree) and whose rest is the object. Header only,
// since a fuzz target links nothing but its subsystem's library. One thread.

#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

#include <cstddef>
#include <cstdint>

namespace fuzzing
{
// Memory, the static start-up callbacks and every class; once per process.
inline void SetUpObjectProcess()
{
    static const bool done = []
    {
        InitializeMainThreadMemory();
        ExecuteStaticInitCallbacks();
        RegisterAllClassCallbacks();
        Object::InitializeAllClasses();
        return true;
    }();
    (void)done;
}

template <class Reader> void ReadStreamed(Object& object, dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader backEnd(bytes);
    Reader reader;
    reader.SetMemoryLabel(object.GetMemoryLabel());
    CachedReader& cache = reader.Init(kReadWriteFromSerializedFile);
    cache.StartReading(backEnd, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    cache.FinishReading();
}

// Over the type tree of T as this build writes it, made on first use.
template <class T> void ReadTolerant(T& object, dynamic_array<uint8_t>& bytes)
{
    static TypeTree* tree = [&object]
    {
        TypeTree* t = new TypeTree(kMemTypeTree);
        BuildObjectTypeTree(object, *t, 0);
        return t;
    }();
    MemoryCacheReader backEnd(bytes);
    SafeBinaryRead safe;
    CachedReader& cache =
        safe.Init(tree->Root(), 0, int64_t(bytes.size()), kReadWriteFromSerializedFile, object.GetMemoryLabel());
    cache.StartReading(backEnd, 0, bytes.size());
    object.VirtualRedirectTransfer(safe);
    cache.FinishReading();
}

// A new T read from the input by the reader its first byte picks, handed to
// use(T&) and destroyed; an empty input does nothing.
template <class T, class Use> void ReadAndUseObject(const uint8_t* data, size_t size, Use use)
{
    SetUpObjectProcess();
    if (size == 0)
        return;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    switch (data[0] % 3)
    {
    case 0:
        ReadStreamed<StreamedBinaryRead<false>>(*object, bytes);
        break;
    case 1:
        ReadStreamed<StreamedBinaryRead<true>>(*object, bytes);
        break;
    default:
        ReadTolerant(*object, bytes);
        break;
    }
    use(*object);
    DestroySingleObject(object);
}
} // namespace fuzzing
