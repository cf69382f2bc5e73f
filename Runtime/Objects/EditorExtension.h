#pragma once
// EditorExtension: the base of every serializable class; adds no data.
// Same thread rules as Object.

#include "Runtime/Objects/Object.h"

class EditorExtension : public Object
{
    QUELT_DECLARE_OBJECT_CLASS(EditorExtension, Object, ClassID(EditorExtension), "EditorExtension")

    EditorExtension(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    ~EditorExtension() override = default;

    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};
