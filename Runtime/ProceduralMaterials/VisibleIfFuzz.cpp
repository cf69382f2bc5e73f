// Feeds arbitrary text to the visibleIf evaluator as an input's expression,
// over a material whose inputs have every component count, a boolean and
// an image.
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterials/VisibleIf.h"
#include "Tests/Support/ObjectFuzzing.h"

#include <cstdint>

namespace
{
// Built on the first call and shared by all later runs, so just the target's expression differs
// from one run to the next.
ProceduralMaterial& FuzzMaterial()
{
    static ProceduralMaterial* material = []
    {
        ProceduralMaterial* m = static_cast<ProceduralMaterial*>(
            Object::Produce(ClassID(ProceduralMaterial), 0, kMemBaseObject, kCreateObjectDefault));
        const char* names[] = {"a", "b", "c", "d", "flag", "image", "$time"};
        const int types[] = {0, 1, 2, 3, 4, 5, 0};
        for (int i = 0; i < 7; ++i)
        {
            SubstanceInput input;
            input.name = names[i];
            input.internalType = types[i];
            input.type = i == 4 ? 0 : 1;
            // The values run from -2 to 4, giving expressions negative, zero and positive
            // operands.
            input.value.scalar[0] = float(i) - 2.0f;
            input.value.scalar[1] = 0.5f;
            m->GetInputs().push_back(input);
        }
        // The target must stay last, because LLVMFuzzerTestOneInput reaches it through back().
        m->GetInputs().push_back(SubstanceInput());
        m->GetInputs().back().name = "target";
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
    fuzzing::SetUpObjectProcess();
    ProceduralMaterial& material = FuzzMaterial();
    // The data has no terminating zero and may contain zero bytes, hence the explicit size.
    material.GetInputs().back().visibleIf.assign(reinterpret_cast<const char*>(data), size);
    // The answer is ignored; a run fails by crashing or by tripping a sanitizer.
    material.IsProceduralPropertyVisible("target");
    return 0;
}
