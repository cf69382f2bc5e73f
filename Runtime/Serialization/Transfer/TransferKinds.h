#pragma once
// The transfer kinds, declared so that classes can name their transfer slots
// without including the readers and writers. The reference remapper is the
// object model's own kind.

template <bool kSwap> class StreamedBinaryWrite;
template <bool kSwap> class StreamedBinaryRead;
class SafeBinaryRead;
class ProxyTransfer;
class RemapPPtrTransfer;
