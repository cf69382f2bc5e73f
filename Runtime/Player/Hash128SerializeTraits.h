#pragma once
// The stored form of Hash128 now lives with the transfer framework.
#include "Runtime/Serialization/Transfer/Hash128SerializeTraits.h"
