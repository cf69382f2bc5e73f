#pragma once
// Checks a Direct3D 12 creation result: a failure (or a null object) logs
// "d3d12: could not create <what> (0x%08x).\n", releases whatever was half
// made and answers false. Any thread.

#include "Compat/D3D12/D3D12.h"

bool CheckD3D12CreatedUnknown(HRESULT result, IUnknown*& object, const char* what);

template <class T> bool CheckD3D12Created(HRESULT result, T*& object, const char* what)
{
    IUnknown* unknown = object;
    const bool ok = CheckD3D12CreatedUnknown(result, unknown, what);
    if (!ok)
        object = nullptr;
    return ok;
}

// Makes the check of `what` fail with E_OUTOFMEMORY even when the call
// succeeded (null: none), so that tests reach every failure path.
void FailD3D12CreationForTests(const char* what);
