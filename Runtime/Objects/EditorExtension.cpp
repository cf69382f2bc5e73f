/*
 * Registers the EditorExtension class, passing null for the remaining registration arguments.
 */
#include "Runtime/Objects/EditorExtension.h"

#include "Runtime/Objects/ClassRegistry.h"

QUELT_REGISTER_CORE_CLASS(EditorExtension, nullptr, nullptr, nullptr);
