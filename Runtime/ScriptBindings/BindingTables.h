#pragma once
// The internal-call tables generated from the name list
// (Runtime/ScriptBindings/InternalCallNames.txt): one file of tables per
// managed source file, each a name table and a function table in the same
// order, both ending with a null entry. Registration is main-thread only and
// happens once, while the managed runtime starts.

#include "Runtime/Objects/InternalCallRegistration.h"

#include <cstddef>

struct BindingFile
{
    int number;       // the file's place in the core list
    const char* name; // the generated file's name
    int count;        // names in the tables
    int ceiling;      // the most names the file may hold
    const char* const* names;
    const void* const* functions;
    // Null for the files that are generated but never registered.
    InternalCallRegistrationFunction* registrar;
};

// Registers names[i] with functions[i] until the null name.
void RegisterBindingTable(const char* const* names, const void* const* functions);

// Installs the core registrar list, in file order, for RegisterAllInternalCalls;
// call before the managed runtime is loaded.
void InstallCoreScriptBindings();

// Every generated file, registered or not, in file order.
const BindingFile* GetBindingFiles(size_t& count);

// How many files the core registrar list holds.
extern const size_t kCoreBindingFileCount;
