#pragma once
// Checks a class's stored layout (its type tree) against the alignment
// contract of the transfer framework: after every field whose stored length
// need not be a multiple of 4 (a bool, a byte, a 16-bit value, a byte array,
// a string) the class calls Align, so that files of other writers that keep
// the contract read back field for field. What the classes' stored forms
// pack is allowed: a run of values of one size (the booleans of the build
// settings, the 16-bit key times of a gradient, the bytes of a hash) that
// ends on a multiple of 4 or with one Align after its last value, and map
// entries ("pair"), which have no padding of their own. Plain functions; any
// thread.

#include <string>
#include <vector>

class Object;
class TypeTree;

// The dotted paths ("Base.m_Tag") of the fields that break the contract.
std::vector<std::string> FindFieldsWithoutAlign(const TypeTree& tree);

// The same for the running layout of an object of the class.
std::vector<std::string> FindFieldsWithoutAlign(Object& object);
