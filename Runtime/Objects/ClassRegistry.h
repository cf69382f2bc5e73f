#pragma once
// The class-callback rows of the class registry: each class's register,
// initialize, post-initialize and clean-up functions by class ID. Rows are
// filled on the main thread during start-up (RegisterAllClassCallbacks) and
// read by Object::InitializeAllClasses and its companions.

#include "Runtime/Objects/ClassIDType.h"

// Handed zero-filled to each module's class-registration callback.
struct ClassRegistrationContext
{
    void* reserved[4];
};

typedef void ClassCallbackFunction();

// Stores the four functions (any may be null) in the row of the ID; a second
// row for an ID is logged and replaces the first.
void RegisterInitializeClassCallback(ClassIDType classID, ClassCallbackFunction* registerClass,
                                     ClassCallbackFunction* initializeClass, ClassCallbackFunction* postInitializeClass,
                                     ClassCallbackFunction* cleanupClass);

// Enters the rows of the core classes (those registered with
// QUELT_REGISTER_CORE_CLASS), then runs the module class registration that
// the module manager installs (it loads the modules and calls their class
// registration callbacks).
void RegisterAllClassCallbacks();

typedef void ModuleClassRegistrationFunction();
void SetModuleClassRegistration(ModuleClassRegistrationFunction* function);

// The number of rows (highest registered class ID + 1), 0 before the table
// exists or after clean-up.
int GetClassCallbackRowCount();

// A core class's row, collected by a static initialiser and entered by
// RegisterAllClassCallbacks.
class CoreClassCallbackRegistrar
{
public:
    CoreClassCallbackRegistrar(ClassIDType classID, ClassCallbackFunction* registerClass,
                               ClassCallbackFunction* initializeClass, ClassCallbackFunction* postInitializeClass,
                               ClassCallbackFunction* cleanupClass);

    static void RegisterAll();

private:
    ClassIDType m_ClassID;
    ClassCallbackFunction* m_Functions[4];
    CoreClassCallbackRegistrar* m_Next;
};

#define QUELT_CLASS_REGISTRAR_NAME2(a, b) a##b
#define QUELT_CLASS_REGISTRAR_NAME(a, b) QUELT_CLASS_REGISTRAR_NAME2(a, b)
// Use in the class's source file: QUELT_REGISTER_CORE_CLASS(Transform, &Transform::InitializeClass, nullptr, ...).
// Named by counter, not line: a unity batch holds several sources.
#define QUELT_REGISTER_CORE_CLASS(ClassName, initializeClass, postInitializeClass, cleanupClass)                       \
    static CoreClassCallbackRegistrar QUELT_CLASS_REGISTRAR_NAME(gCoreClassRegistrar_, __COUNTER__)(                   \
        ClassName::GetClassIDStatic(), &ClassName::RegisterClass, (initializeClass), (postInitializeClass),            \
        (cleanupClass))
