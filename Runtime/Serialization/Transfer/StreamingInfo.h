#pragma once
// Stored descriptors of bulk data that lives outside the object: where an
// asset's data lies in a resource file ("StreamingInfo") and a media asset's
// reference to its data ("StreamedResource"). Plain values, any thread.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"

#include <cstdint>

// Which of a serialized file's resource images a block belongs to.
enum ActiveResourceImage
{
    kResourceImageNotSupported = -1,
    kGPUResourceImage = 0,
    kResourceImage = 1,
    kStreamingResourceImage = 2,
    kResourceImageCount = 3,
};

struct StreamingInfo
{
    uint32_t offset = 0;
    uint32_t size = 0;
    QueltStr path;

    static const char* GetTypeString() { return "StreamingInfo"; }
};

struct StreamedResource
{
    QueltStr m_Source;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;

    static const char* GetTypeString() { return "StreamedResource"; }
    static bool MightContainPPtr() { return false; }

    bool operator==(const StreamedResource& o) const
    {
        return m_Source == o.m_Source && m_Offset == o.m_Offset && m_Size == o.m_Size;
    }
    bool operator!=(const StreamedResource& o) const { return !(*this == o); }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Source, "m_Source", kHideInEditorMask);
        transfer.Align();
        transfer.Transfer(m_Offset, "m_Offset", kHideInEditorMask);
        transfer.Transfer(m_Size, "m_Size", kHideInEditorMask);
    }
};
