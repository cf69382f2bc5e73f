#pragma once
// For tests of the built-in resources: stand-ins for the 2D texture and mesh
// classes (their own class IDs 28 and 43, over the real texture base; the
// real classes are not part of this player yet), so that rows of the
// built-in table have objects to resolve to and a derived class to tell
// apart. Include it from exactly one source file of a test executable: the
// classes are registered from here.

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Runtime/Textures/Texture.h"

class BuiltinTestTexture2D : public Texture
{
    QUELT_DECLARE_OBJECT_CLASS(BuiltinTestTexture2D, Texture, ClassIDType(28), "Texture2D")
    BuiltinTestTexture2D(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode) {}
    TextureDimension GetDimension() const override { return kTexDim2D; }
    int GetDataWidth() const override { return 4; }
    int GetDataHeight() const override { return 4; }
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};

class BuiltinTestMesh : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(BuiltinTestMesh, NamedObject, ClassIDType(43), "Mesh")
    BuiltinTestMesh(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};

QUELT_REGISTER_CORE_CLASS(BuiltinTestTexture2D, nullptr, nullptr, nullptr);
QUELT_REGISTER_CORE_CLASS(BuiltinTestMesh, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(BuiltinTestTexture2D)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(BuiltinTestMesh)
