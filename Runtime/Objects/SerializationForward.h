#pragma once
// The transfer kinds, declared so that object classes can name their
// transfer slots without including the readers and writers.

#include "Runtime/Serialization/Transfer/TransferKinds.h"

// The managed runtime's object type.
typedef struct _MonoObject MonoObject;
