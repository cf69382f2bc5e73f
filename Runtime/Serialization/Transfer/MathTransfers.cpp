// The transfer templates of the core math types, compiled for every kind
// here because the core library does not see the serialization layer. The
// object model compiles them for its reference remapper.

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"

#define QUELT_INSTANTIATE_TRANSFER(Type, Kind) template void Type::Transfer<Kind>(Kind&);
#define QUELT_INSTANTIATE_TRANSFER_ALL_KINDS(Type)                                                                     \
    QUELT_INSTANTIATE_TRANSFER(Type, StreamedBinaryWrite<false>)                                                       \
    QUELT_INSTANTIATE_TRANSFER(Type, StreamedBinaryWrite<true>)                                                        \
    QUELT_INSTANTIATE_TRANSFER(Type, StreamedBinaryRead<false>)                                                        \
    QUELT_INSTANTIATE_TRANSFER(Type, StreamedBinaryRead<true>)                                                         \
    QUELT_INSTANTIATE_TRANSFER(Type, SafeBinaryRead)                                                                   \
    QUELT_INSTANTIATE_TRANSFER(Type, ProxyTransfer)

QUELT_INSTANTIATE_TRANSFER_ALL_KINDS(Gradient)
QUELT_INSTANTIATE_TRANSFER_ALL_KINDS(AnimationCurveTpl<float>)
QUELT_INSTANTIATE_TRANSFER_ALL_KINDS(AnimationCurveTpl<Vector3f>)
QUELT_INSTANTIATE_TRANSFER_ALL_KINDS(AnimationCurveTpl<Quaternionf>)
