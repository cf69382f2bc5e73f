/*
 * Turns a creation call's HRESULT and out pointer into one yes or no, with a process-wide name
 * that tests set to force a failure.
 */
#include "Runtime/GfxDevice/D3D12/D3D12Check.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <atomic>
#include <cstring>

namespace
{
std::atomic<const char*> gFailedCreation{nullptr};
} // namespace

bool CheckD3D12CreatedUnknown(HRESULT result, IUnknown*& object, const char* what)
{
    const char* failing = gFailedCreation.load();
    // Compared by text, not by address; a call that really failed keeps its own code.
    if (failing != nullptr && std::strcmp(failing, what) == 0 && SUCCEEDED(result))
        result = E_OUTOFMEMORY;
    if (SUCCEEDED(result) && object != nullptr)
        return true;
    if (object != nullptr)
        object->Release();
    object = nullptr;
    printf_console("d3d12: could not create %s (0x%08x).\n", what, unsigned(result));
    return false;
}

void FailD3D12CreationForTests(const char* what)
{
    gFailedCreation.store(what);
}
