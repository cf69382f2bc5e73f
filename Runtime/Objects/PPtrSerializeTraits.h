#pragma once
// How object references are stored: "m_FileID" ("int") then "m_PathID"
// ("SInt64"), both meta flag 0x1. With instruction flag 0x1 the pair is the
// file-local identifier of the target; without it "m_FileID" is the
// instance ID and "m_PathID" is 0 (ignored on reading). Kinds that visit
// references (the remapper) overload their own Transfer for PPtr/ImmediatePtr.

#include "Runtime/Objects/ImmediatePtr.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PersistentManagerInterface.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"

#include <type_traits>

// Transfers the stored identifier pair of one reference held as instance ID.
template <class TransferFunction> void TransferPPtrInstanceID(int32_t& instanceID, TransferFunction& transfer)
{
    LocalSerializedObjectIdentifier identifier;
    const bool fileLocal = (transfer.GetFlags() & kReadWriteFromSerializedFile) != 0;
    if (transfer.IsWritingPPtr())
    {
        if (fileLocal)
            InstanceIDToLocalSerializedObjectIdentifier(instanceID, identifier);
        else
            identifier.localSerializedFileIndex = instanceID;
    }
    transfer.Transfer(identifier.localSerializedFileIndex, "m_FileID", kHideInEditorMask);
    transfer.Transfer(identifier.localIdentifierInFile, "m_PathID", kHideInEditorMask);
    if (transfer.IsReadingPPtr())
    {
        if (fileLocal)
            LocalSerializedObjectIdentifierToInstanceID(identifier, instanceID);
        else
            instanceID = identifier.localSerializedFileIndex;
    }
}

// Notes a reference just read (its 12 stored bytes end at the reader's
// position) whose target is not of the field's class.
template <class TransferFunction>
void NoteWrongClassReferenceRead(int fieldClassID, int targetClassID, TransferFunction& transfer)
{
    int64_t position = -1;
    if constexpr (requires { transfer.GetCachedReader().GetPosition(); })
        position = int64_t(transfer.GetCachedReader().GetPosition()) - 12;
    NoteWrongClassReference(WrongClassReference{position, fieldClassID, targetClassID});
}

template <class T> struct SerializeTraits<PPtr<T>>
{
    typedef PPtr<T> value_type;
    static const char* GetTypeString(const void* = nullptr) { return T::GetPPtrTypeString(); }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return true; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> static void Transfer(PPtr<T>& data, TransferFunction& transfer)
    {
        int32_t instanceID = data.GetInstanceID();
        TransferPPtrInstanceID(instanceID, transfer);
        if (transfer.IsReadingPPtr())
        {
            // A file's reference is checked against what the file says the
            // target is, before anything follows it.
            if constexpr (kPPtrChecksClass<T>)
                if (instanceID != 0 && (transfer.GetFlags() & kReadWriteFromSerializedFile))
                {
                    const int targetClassID = GetReferencedClassID(instanceID);
                    if (!ClassMayStandFor(targetClassID, T::GetClassIDStatic()))
                    {
                        NoteWrongClassReferenceRead(T::GetClassIDStatic(), targetClassID, transfer);
                        instanceID = 0;
                    }
                }
            data.SetInstanceID(instanceID);
        }
    }
};

// Resolves a reference read for an ImmediatePtr: on the loading thread
// through the persistent manager's thread-safe lookup, else by dereference.
inline Object* ResolveImmediatePtrInstanceID(int32_t instanceID, uint32_t flags)
{
    if (instanceID == 0)
        return nullptr;
    if (flags & kLoadingThread)
        return GetPersistentManager().FindOrLoadObjectThreadSafe(instanceID);
    return PPtrBase::Dereference(instanceID);
}

template <class T> struct SerializeTraits<ImmediatePtr<T>>
{
    typedef ImmediatePtr<T> value_type;
    static const char* GetTypeString(const void* = nullptr) { return T::GetPPtrTypeString(); }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return true; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> static void Transfer(ImmediatePtr<T>& data, TransferFunction& transfer)
    {
        int32_t instanceID = data.GetInstanceID();
        TransferPPtrInstanceID(instanceID, transfer);
        if (transfer.IsReadingPPtr())
        {
            Object* target = ResolveImmediatePtrInstanceID(instanceID, transfer.GetFlags());
            if constexpr (kPPtrChecksClass<T>)
                if (target != nullptr && !ClassMayStandFor(target->GetClassID(), T::GetClassIDStatic()))
                {
                    NoteWrongClassReferenceRead(T::GetClassIDStatic(), target->GetClassID(), transfer);
                    target = nullptr;
                }
            data = static_cast<T*>(target);
        }
    }
};
