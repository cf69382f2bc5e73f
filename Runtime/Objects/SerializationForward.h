#pragma once
// The transfer kinds of the serialization layer, declared so that object
// classes can name their transfer slots without including it.

template <bool kSwap> class StreamedBinaryWrite;
template <bool kSwap> class StreamedBinaryRead;
class SafeBinaryRead;
class ProxyTransfer;
class RemapPPtrTransfer;

// The managed runtime's object type.
typedef struct _MonoObject MonoObject;
