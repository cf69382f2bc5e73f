/*
 * Gives the tests a small class tree to create, destroy and query: a chain of a base, an abstract
 * and a sealed class, a named class beside it, and a pair left out of normal registration. The
 * constructors only pass label and mode on to the engine's base classes.
 */
#pragma once
// Classes used by the object model's tests (class IDs 321 to 326).

#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/NamedObject.h"

class TestBaseObject : public EditorExtension
{
    QUELT_DECLARE_OBJECT_CLASS(TestBaseObject, EditorExtension, ClassIDType(321), "TestBaseObject")
    TestBaseObject(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    // Runs during the destruction of derived classes too and adds to one shared count that is not
    // reset here, so tests compare the value before and after.
    void MainThreadCleanup() override { ++ms_CleanupCount; }
    static inline int ms_CleanupCount = 0;
};

class TestAbstractObject : public TestBaseObject
{
    QUELT_DECLARE_ABSTRACT_OBJECT_CLASS(TestAbstractObject, TestBaseObject, ClassIDType(322), "TestAbstractObject")
    TestAbstractObject(MemLabelIdentifier label, ObjectCreationMode mode) : TestBaseObject(label, mode) {}
};

class TestSealedObject : public TestAbstractObject
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(TestSealedObject, TestAbstractObject, ClassIDType(323), "TestSealedObject")
    TestSealedObject(MemLabelIdentifier label, ObjectCreationMode mode) : TestAbstractObject(label, mode) {}
};

class TestNamedObject : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(TestNamedObject, NamedObject, ClassIDType(324), "TestNamedObject")
    TestNamedObject(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};

// Registered only by a test (no class row), to check base-first registration.
class TestLateBase : public EditorExtension
{
    QUELT_DECLARE_OBJECT_CLASS(TestLateBase, EditorExtension, ClassIDType(325), "TestLateBase")
    TestLateBase(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
};

// Its base has no class row either, so registering it meets a base that is not yet known.
class TestLateDerived : public TestLateBase
{
    QUELT_DECLARE_OBJECT_CLASS(TestLateDerived, TestLateBase, ClassIDType(326), "TestLateDerived")
    TestLateDerived(MemLabelIdentifier label, ObjectCreationMode mode) : TestLateBase(label, mode) {}
};
