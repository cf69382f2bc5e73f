#pragma once
// MeshFilter (class 33): names the mesh of its game object and pushes that
// reference to the game object's mesh renderer: when set, when awakened and
// whenever a component is added, since the renderer never reads the filter.
// Main thread only.

#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

class Mesh;

class MeshFilter : public Quelt::Component
{
    QUELT_DECLARE_OBJECT_CLASS(MeshFilter, Quelt::Component, ClassIDType(33), "MeshFilter")
public:
    MeshFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Quelt::Component(label, mode) {}
    ~MeshFilter() override {}
    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // No check that the reference resolves.
    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    void SetInstantiatedMesh(Mesh* mesh);
    // The filter's own copy of its mesh, made on first request.
    Mesh* GetInstantiatedMesh();
    // A renderer added after the filter gets the filter's mesh.
    void OnDidAddMesh() { AssignMeshToRenderer(); }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Mesh, "m_Mesh", kSettingFieldFlag);
    }

private:
    // Tells the renderer only when its reference differs.
    void AssignMeshToRenderer();
    void PushMeshToRenderer();

    PPtr<Mesh> m_Mesh;
};
