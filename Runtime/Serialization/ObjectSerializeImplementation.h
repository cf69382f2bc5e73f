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

#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferMacros.h"

template <class Kind, class T> void TransferObjectRoot(Kind& transfer, T& object)
{
    object.Transfer(transfer);
}

// The kinds of the other serialization units join as they are built.
#if __has_include("Runtime/Serialization/ProxyTransfer.h")
#include "Runtime/Serialization/ProxyTransfer.h"
#define QUELT_IMPLEMENT_REDIRECT_PROXY(ClassName)                                                                      \
    void ClassName::VirtualRedirectTransfer(ProxyTransfer& transfer) { TransferObjectRoot(transfer, *this); }
#else
#define QUELT_IMPLEMENT_REDIRECT_PROXY(ClassName)                                                                      \
    void ClassName::VirtualRedirectTransfer(ProxyTransfer&) {}
#endif
#if __has_include("Runtime/Serialization/SafeBinaryRead.h")
#include "Runtime/Serialization/SafeBinaryRead.h"
#define QUELT_IMPLEMENT_REDIRECT_SAFE(ClassName)                                                                       \
    void ClassName::VirtualRedirectTransfer(SafeBinaryRead& transfer) { TransferObjectRoot(transfer, *this); }
#else
#define QUELT_IMPLEMENT_REDIRECT_SAFE(ClassName)                                                                       \
    void ClassName::VirtualRedirectTransfer(SafeBinaryRead&) {}
#endif
#if __has_include("Runtime/Serialization/RemapPPtrTransfer.h")
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#define QUELT_IMPLEMENT_REDIRECT_REMAP(ClassName)                                                                      \
    void ClassName::VirtualRedirectTransfer(RemapPPtrTransfer& transfer) { TransferObjectRoot(transfer, *this); }
#else
#define QUELT_IMPLEMENT_REDIRECT_REMAP(ClassName)                                                                      \
    void ClassName::VirtualRedirectTransfer(RemapPPtrTransfer&) {}
#endif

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
