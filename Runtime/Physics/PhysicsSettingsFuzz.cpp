// Feeds arbitrary bytes to the physics manager or a physic material as its
// stored form: the first byte picks the class (even: the manager, odd: the
// material), the second the reader (0 native, 1 byte-swapping, 2 tolerant
// over the class's own type tree), the rest is the object. What was read is
// then used the way the filter and the scripts use it, and written back.
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Tests/Support/ObjectFuzzing.h"

#include <cstdint>
#include <cstdlib>

namespace
{
void UseManager(PhysicsManager& manager)
{
    for (int a = -1; a <= 32; ++a)
        for (int b : {-1, 0, 7, 31, 32})
            (void)manager.GetIgnoreLayerCollision(a, b);
    for (uint32_t a = 0; a < 256; a += 37)
        (void)manager.LayersIgnored(a, 255 - a);
    if (!std::isfinite(manager.GetGravity().x) || !std::isfinite(manager.GetGravity().y) ||
        !std::isfinite(manager.GetGravity().z))
        std::abort();
    if (manager.GetSolverIterationCount() < 1 || manager.GetSolverIterationCount() > 100)
        std::abort();
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToBuffer(manager, again, 0);
}

void UseMaterial(PhysicMaterial& material)
{
    if (!std::isfinite(material.GetDynamicFriction()) || !std::isfinite(material.GetStaticFriction()) ||
        !std::isfinite(material.GetBounciness()))
        std::abort();
    const int combine = material.GetFrictionCombine() | material.GetBounceCombine();
    if (combine < 0 || combine > 3)
        std::abort();
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToBuffer(material, again, 0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::SetUpObjectProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0)
        fuzzing::ReadAndUseObject<PhysicsManager>(data + 1, size - 1, UseManager);
    else
        fuzzing::ReadAndUseObject<PhysicMaterial>(data + 1, size - 1, UseMaterial);
    return 0;
}
