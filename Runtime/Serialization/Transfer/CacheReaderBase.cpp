/*
 * Base answers for a reader or writer back-end that has no contiguous memory to show: both log an
 * error and return null.
 */
#include "Runtime/Serialization/Transfer/CacheReaderBase.h"
#include "Runtime/Serialization/Transfer/CacheWriterBase.h"

#include "Runtime/Core/Logging/LogAssert.h"

void* CacheReaderBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

void* CacheWriterBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}
