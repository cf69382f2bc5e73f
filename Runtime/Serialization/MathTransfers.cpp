// The transfer templates of the core math types, compiled for every kind
// here because the core library does not see the serialization layer.

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

// The expansion ends in its own semicolon, so uses add none. Type and Kind are plain macro
// arguments, which the preprocessor splits at commas outside parentheses: AnimationCurveTpl<float>
// passes whole, while a type with two template arguments would arrive as two.
#define QUELT_INSTANTIATE_TRANSFER(Type, Kind) template void Type::Transfer<Kind>(Kind&);
// Seven kinds for one type. A transfer kind absent from this list gets no instantiation here, and
// code that sees just the declaration would then fail to link.
#define QUELT_INSTANTIATE_TRANSFER_ALL_KINDS(Type)                                                                     \
    QUELT_INSTANTIATE_TRANSFER(Type, StreamedBinaryWrite<false>)                                                       \
    QUELT_INSTANTIATE_TRANSFER(Type, StreamedBinaryWrite<true>)                                                        \
    QUELT_INSTANTIATE_TRANSFER(Type, StreamedBinaryRead<false>)                                                        \
    QUELT_INSTANTIATE_TRANSFER(Type, StreamedBinaryRead<true>)                                                         \
    QUELT_INSTANTIATE_TRANSFER(Type, SafeBinaryRead)                                                                   \
    QUELT_INSTANTIATE_TRANSFER(Type, ProxyTransfer)                                                                    \
    QUELT_INSTANTIATE_TRANSFER(Type, RemapPPtrTransfer)

// Four types by seven kinds give 28 instantiations. The templates' definitions must be visible at
// this point, so these lines stay below the includes.
QUELT_INSTANTIATE_TRANSFER_ALL_KINDS(Gradient)
QUELT_INSTANTIATE_TRANSFER_ALL_KINDS(AnimationCurveTpl<float>)
QUELT_INSTANTIATE_TRANSFER_ALL_KINDS(AnimationCurveTpl<Vector3f>)
QUELT_INSTANTIATE_TRANSFER_ALL_KINDS(AnimationCurveTpl<Quaternionf>)
