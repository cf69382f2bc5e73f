/*
 * Instantiates the header's Transfer template for six kinds of transfer: writing, reading,
 * byte-swapped reading, tolerant reading, type-tree building and reference remapping. Each wrapper
 * only forwards its argument, so the stored field order is defined once, in the template, and all
 * six follow it.
 */
#include "Runtime/Mono/Serialization/GUIStyle.h"

#include "Runtime/Objects/RemapPPtrTransfer.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"

void GUIStyle::TransferWrite(StreamedBinaryWrite<false>& transfer)
{
    Transfer(transfer);
}

void GUIStyle::TransferRead(StreamedBinaryRead<false>& transfer)
{
    Transfer(transfer);
}

void GUIStyle::TransferReadSwapped(StreamedBinaryRead<true>& transfer)
{
    Transfer(transfer);
}

void GUIStyle::TransferSafeRead(SafeBinaryRead& transfer)
{
    Transfer(transfer);
}

void GUIStyle::TransferProxy(ProxyTransfer& transfer)
{
    Transfer(transfer);
}

void GUIStyle::TransferRemap(RemapPPtrTransfer& transfer)
{
    Transfer(transfer);
}
