// Feeds arbitrary bytes to a TerrainCollider as its stored form: the first
// byte picks the reader (0 native, 1 byte-swapping, 2 tolerant over the
// class's own type tree), the rest is the component. What was read is asked
// for its data, refused a trigger and cleaned up; with no game object it
// builds no shape.
#include "Runtime/TerrainPhysics/TerrainCollider.h"
#include "Tests/Support/ObjectFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::ReadAndUseObject<TerrainCollider>(data, size,
                                               [](TerrainCollider& collider)
                                               {
                                                   collider.GetTerrainData();
                                                   collider.GetIsTrigger();
                                                   collider.Cleanup();
                                               });
    return 0;
}
