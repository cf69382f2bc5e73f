#pragma once
// The interface queries of the Direct3D 12 device's DXGI objects: comparing
// interface identifiers and the QueryInterface they all answer alike. Same
// types as DXGIVulkan.h; any thread.

#include "Compat/DXGI/DXGIVulkan.h"

#include <cstring>
#include <initializer_list>

// Whether two interface identifiers name the same interface.
inline bool SameIid(REFIID a, REFIID b)
{
    return std::memcmp(&a, &b, sizeof(IID)) == 0;
}

// The QueryInterface of an object that is `self` for IUnknown and each of
// `iids`: *out cleared, then `self` with a reference added, or
// E_NOINTERFACE for any other interface.
template <typename Interface>
HRESULT QueryOwnInterface(Interface* self, REFIID iid, void** out, std::initializer_list<const IID*> iids)
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    bool known = SameIid(iid, IidOf<IUnknown>());
    for (const IID* each : iids)
        known = known || SameIid(iid, *each);
    if (!known)
        return E_NOINTERFACE;
    self->AddRef();
    *out = self;
    return S_OK;
}
