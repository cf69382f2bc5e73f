// Feeds arbitrary text to a procedural material as a preset, then writes
// the material's preset and applies it again.
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Tests/Support/ObjectFuzzing.h"

#include <cstdint>

namespace
{
// Built on the first call and kept for the life of the process, so values set by one run are still
// there in the next.
ProceduralMaterial& FuzzMaterial()
{
    static ProceduralMaterial* material = []
    {
        ProceduralMaterial* m = static_cast<ProceduralMaterial*>(
            Object::Produce(ClassID(ProceduralMaterial), 0, kMemBaseObject, kCreateObjectDefault));
        m->SetName("Wood");
        // $outputsize reaches the name check in SetPreset, noise_type holds an attribute's name
        // inside it, and Grain has type 5, which carries no numbers.
        const char* names[] = {"Rough", "Size", "Tint", "Count", "Grain", "$outputsize", "$randomseed", "noise_type"};
        const int types[] = {0, 8, 3, 4, 5, 8, 4, 4};
        for (int i = 0; i < 8; ++i)
        {
            SubstanceInput input;
            input.name = names[i];
            input.internalType = types[i];
            input.internalIdentifier = uint32_t(i * 7);
            if (i == 3)
            {
                input.type = 7;
                input.enumValues = {SubstanceEnumItem{1, "one"}, SubstanceEnumItem{3, "three"}};
            }
            if (i == 0)
            {
                input.flags |= kSubstanceInputRanged;
                input.minimum = 0;
                input.maximum = 1;
            }
            m->GetInputs().push_back(input);
        }
        return m;
    }();
    return *material;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::SetUpObjectProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Has to come before FuzzMaterial, which produces an object on its first call.
    fuzzing::SetUpObjectProcess();
    ProceduralMaterial& material = FuzzMaterial();
    // The text is taken by its length, because the data has no terminating zero. The material's
    // own preset is applied only after a text that was accepted.
    if (material.SetPreset(QueltStr(reinterpret_cast<const char*>(data), size)))
        material.SetPreset(material.GetPreset());
    return 0;
}
