/*
 * Logs why a relocatable block stays empty, telling a missing allocator from a failed allocation;
 * NewBlobBlock passes SIZE_MAX when the byte count itself would overflow.
 */
#include "Runtime/Serialization/Transfer/OffsetPtrTransfer.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"

void ReportBlobAllocationFailure(size_t size, const void* allocator)
{
    if (allocator == nullptr)
        ErrorString("A relocatable block was read without a blob allocator; it is left empty.");
    else
        ErrorString(
            Format("Could not allocate %llu bytes for a relocatable block; it is left empty.", (unsigned long long)size)
                .c_str());
}
