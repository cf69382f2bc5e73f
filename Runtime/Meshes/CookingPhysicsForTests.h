#pragma once
// For tests of what cooks physics meshes: an IPhysics that hands out
// numbered handles (never memory), records each cook, each mesh made from
// cooked bytes and each release, and installs itself while it lives.

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Objects/ModuleInterfaces.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class CookingPhysicsForTests : public IPhysics
{
public:
    CookingPhysicsForTests() : m_Previous(GetIPhysics()) { SetIPhysics(this); }
    ~CookingPhysicsForTests() override { SetIPhysics(m_Previous); }

    void* CreateNxMeshFromMesh(Mesh&, bool convex, const Matrix4x4f& matrix, int transformType) override
    {
        calls.push_back(std::string(convex ? "cook convex" : "cook triangles") +
                        (std::memcmp(&matrix, &Matrix4x4f::identity, sizeof(matrix)) == 0 && transformType == 0
                             ? ""
                             : " transformed"));
        return failCooking ? nullptr : NextHandle();
    }
    void* CreateKitMeshFromCookedData(bool convex, const void* data, size_t size) override
    {
        calls.push_back(std::string(convex ? "baked convex " : "baked triangles ") +
                        std::string(static_cast<const char*>(data), size));
        return NextHandle();
    }
    void ReleaseKitObject(void* kitObject) override
    {
        calls.push_back("release " + std::to_string(reinterpret_cast<uintptr_t>(kitObject)));
    }

    std::vector<std::string> calls;
    bool failCooking = false;

private:
    void* NextHandle() { return reinterpret_cast<void*>(uintptr_t(++m_Handles)); }

    IPhysics* m_Previous;
    uintptr_t m_Handles = 0;
};
