#pragma once
// What the object model adds to the transfer framework: the type tree of a
// live object's running layout, and renames registered for a class and every
// class derived from it. Main thread (the class registry is read).

#include <cstdint>

class Object;
class TypeTree;

// The tree of the object's running layout, replacing tree's contents.
void BuildObjectTypeTree(Object& object, TypeTree& tree, uint32_t flags);

void RegisterAllowNameConversionInDerivedTypes(const char* className, const char* oldName, const char* newName);
