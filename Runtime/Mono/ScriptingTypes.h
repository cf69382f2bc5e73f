#pragma once
// The handles the scripting layer passes around: the runtime's own opaque
// types, and a found method with its instance flag.

#include <cstdint>

typedef struct _MonoClass MonoClass;
typedef struct _MonoMethod MonoMethod;
typedef struct _MonoObject MonoObject;
typedef struct _MonoString MonoString;
typedef struct _MonoArray MonoArray;
typedef struct _MonoType MonoType;
typedef struct _MonoImage MonoImage;
typedef struct _MonoDomain MonoDomain;
typedef struct _MonoException MonoException;
typedef struct _MonoClassField MonoClassField;
typedef struct _MonoThread MonoThread;
typedef struct QueltLivenessState QueltLivenessState;

typedef MonoObject* ScriptingObjectPtr;
typedef MonoClass* ScriptingClassPtr;
typedef MonoString* ScriptingStringPtr;
typedef MonoArray* ScriptingArrayPtr;
typedef MonoException* ScriptingExceptionPtr;

// A null method means "not found".
struct ScriptingMethodMono
{
    MonoMethod* method = nullptr;
    bool isInstance = false;

    bool IsValid() const { return method != nullptr; }
};

// A native entry of an instance method without parameters and without
// result: the instance and the exception slot (cleared by the entry, set
// when the method raised).
typedef void (*ScriptingNoArgumentThunk)(ScriptingObjectPtr instance, ScriptingExceptionPtr* exception);
