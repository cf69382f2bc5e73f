/*
 * Registers the CGProgram class and supplies its serialisation through two macros.
 */
#include "Runtime/Shaders/CGProgram.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

QUELT_REGISTER_CORE_CLASS(CGProgram, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(CGProgram)
