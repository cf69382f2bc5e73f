#pragma once
// Defines a class's seven redirect slots over its Transfer template. Include
// only in the .cpp of a serializable class, then write
// QUELT_IMPLEMENT_OBJECT_SERIALIZE(ClassName) at file scope.
//
// Each slot calls TransferObjectRoot(transfer, *this). The generic form below
// (streamed kinds and the remapper) calls the class's Transfer directly; the
// type-tree builder and the tolerant reader provide more specialised
// overloads in their own headers,
//     template <class T> void TransferObjectRoot(ProxyTransfer&, T&);
//     template <class T> void TransferObjectRoot(SafeBinaryRead&, T&);
// which open the root node "Base" typed with T::GetClassStringStatic().

#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Objects/RemapPPtrTransfer.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

template <class Kind, class T> void TransferObjectRoot(Kind& transfer, T& object)
{
    object.Transfer(transfer);
}

// The slots of the non-streamed kinds, for classes that write their streamed
// slots by hand.
#define QUELT_IMPLEMENT_REDIRECT_PROXY(ClassName)                                                                      \
    void ClassName::VirtualRedirectTransfer(ProxyTransfer& transfer)                                                   \
    {                                                                                                                  \
        TransferObjectRoot(transfer, *this);                                                                           \
    }
#define QUELT_IMPLEMENT_REDIRECT_SAFE(ClassName)                                                                       \
    void ClassName::VirtualRedirectTransfer(SafeBinaryRead& transfer)                                                  \
    {                                                                                                                  \
        TransferObjectRoot(transfer, *this);                                                                           \
    }
#define QUELT_IMPLEMENT_REDIRECT_REMAP(ClassName)                                                                      \
    void ClassName::VirtualRedirectTransfer(RemapPPtrTransfer& transfer)                                               \
    {                                                                                                                  \
        TransferObjectRoot(transfer, *this);                                                                           \
    }

#define QUELT_IMPLEMENT_OBJECT_SERIALIZE(ClassName)                                                                    \
    void ClassName::VirtualRedirectTransfer(StreamedBinaryWrite<true>& transfer)                                       \
    {                                                                                                                  \
        TransferObjectRoot(transfer, *this);                                                                           \
    }                                                                                                                  \
    void ClassName::VirtualRedirectTransfer(StreamedBinaryRead<true>& transfer)                                        \
    {                                                                                                                  \
        TransferObjectRoot(transfer, *this);                                                                           \
    }                                                                                                                  \
    void ClassName::VirtualRedirectTransfer(StreamedBinaryRead<false>& transfer)                                       \
    {                                                                                                                  \
        TransferObjectRoot(transfer, *this);                                                                           \
    }                                                                                                                  \
    void ClassName::VirtualRedirectTransfer(StreamedBinaryWrite<false>& transfer)                                      \
    {                                                                                                                  \
        TransferObjectRoot(transfer, *this);                                                                           \
    }                                                                                                                  \
    QUELT_IMPLEMENT_REDIRECT_PROXY(ClassName)                                                                          \
    QUELT_IMPLEMENT_REDIRECT_SAFE(ClassName)                                                                           \
    QUELT_IMPLEMENT_REDIRECT_REMAP(ClassName)
