#pragma once
// An object reference held as a bare instance ID, for records whose target
// class the scripting runtime does not see (a style's texture and font,
// a script's reference fields). Stored as a PPtr: "m_FileID" then
// "m_PathID"; callers name the stored type with TransferWithTypeString. The
// reference remapper hands the ID to its mapper and stores the answer only
// when it writes references back. Any thread.

#include "Runtime/Objects/PPtrSerializeTraits.h"

#include <cstdint>

struct InstanceIDReference
{
    int32_t instanceID = 0;

    static const char* GetTypeString() { return "PPtr<$>"; }
    static bool MightContainPPtr() { return true; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        if constexpr (requires { transfer.GetNewInstanceIDforOldInstanceID(instanceID); })
        {
            const int32_t mapped = transfer.GetNewInstanceIDforOldInstanceID(instanceID);
            if (transfer.IsReadingPPtr())
                instanceID = mapped;
        }
        else
            TransferPPtrInstanceID(instanceID, transfer);
    }
};

// Transfers the ID through a stored reference named name of type typeName.
template <class TransferFunction>
void TransferInstanceIDReference(int32_t& instanceID, const char* name, const char* typeName,
                                 TransferFunction& transfer)
{
    InstanceIDReference reference{instanceID};
    transfer.TransferWithTypeString(reference, name, typeName);
    if (transfer.IsReadingPPtr())
        instanceID = reference.instanceID;
}
