#pragma once
// Conventions of the per-class Transfer template, and the declarations that
// connect it to Object's virtual redirect slots.
//
// A serializable class writes one member template
//     template <class TransferFunction> void Transfer(TransferFunction& transfer)
//     {
//         Super::Transfer(transfer);          // base class first
//         transfer.SetVersion(2);             // only when the layout version > 1
//         TRANSFER(m_Enabled);                // transfer.Transfer(m_Enabled, "m_Enabled")
//         transfer.Align();                   // after bool/byte/16-bit/byte-array fields
//         TRANSFER_WITH_FLAGS(m_Target, kStrongReferenceFlag);
//     }
// Every kind offers these field operations:
//     Transfer(value, name, metaFlags = 0)       any value (SerializeTraits.h)
//     TransferWithTypeString(value, name, typeName, metaFlags)
//     TransferBasicData(scalar)                  used by the basic traits
//     TransferSTLStyleArray(container, arrayMetaFlags)  count + elements
//     TransferSTLStyleMap(map, arrayMetaFlags)   count + pairs in key order
//     TransferTypeless(&byteCount, name, metaFlags) then
//     TransferTypelessData(byteCount, buffer, metaFlags)
//     TransferResourceImage(activeResourceImage, name, streamingInfo, data, dataSize)
//     Align(), SetVersion(version), AddMetaFlag(flags)
// plus the queries of TransferBase.
//
// In the class body: QUELT_DECLARE_OBJECT_SERIALIZE(); in its .cpp, after
// including "Runtime/Objects/ObjectSerializeImplementation.h":
// QUELT_IMPLEMENT_OBJECT_SERIALIZE(ClassName).

#include "Runtime/Serialization/Transfer/TransferBase.h"
#include "Runtime/Serialization/Transfer/TransferKinds.h"

#define TRANSFER(x) transfer.Transfer(x, #x)
#define TRANSFER_WITH_FLAGS(x, metaFlags) transfer.Transfer(x, #x, metaFlags)

#define QUELT_DECLARE_OBJECT_SERIALIZE()                                                                               \
    void VirtualRedirectTransfer(StreamedBinaryWrite<true>& transfer) override;                                        \
    void VirtualRedirectTransfer(SafeBinaryRead& transfer) override;                                                   \
    void VirtualRedirectTransfer(StreamedBinaryRead<true>& transfer) override;                                         \
    void VirtualRedirectTransfer(ProxyTransfer& transfer) override;                                                    \
    void VirtualRedirectTransfer(RemapPPtrTransfer& transfer) override;                                                \
    void VirtualRedirectTransfer(StreamedBinaryRead<false>& transfer) override;                                        \
    void VirtualRedirectTransfer(StreamedBinaryWrite<false>& transfer) override;
