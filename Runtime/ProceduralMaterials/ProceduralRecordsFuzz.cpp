// Feeds arbitrary bytes to a procedural record as an object's stored form:
// the first byte picks the class (0 ProceduralMaterial, 1 SubstanceArchive,
// the package, 2 ProceduralTexture), the second the reader (0 native,
// 1 byte-swapping, 2 tolerant over the class's own type tree), the rest is
// the object. The record is checked and awakened as loading does (no
// substance system: nothing is generated), then read the way scripts read
// it (its size, inputs and preset; the package's bytes; the texture's size
// and format) and written back.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"
#include "Runtime/ProceduralMaterials/SubstanceArchive.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Tests/Support/ObjectFuzzing.h"

#include <cstdint>
#include <cstdlib>

namespace
{
void Load(Object& object)
{
    object.CheckConsistency();
    object.AwakeFromLoad(kAwakeDefault);
}

void WriteBack(Object& object)
{
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToBuffer(object, again, 0);
}

void UseMaterial(ProceduralMaterial& material)
{
    Load(material);
    volatile int64_t sink = int64_t(material.GetWidth()) + material.GetHeight() + material.GetLoadingBehavior() +
                            int64_t(material.GetInputs().size()) + int64_t(material.GetPreset().size());
    (void)sink;
    WriteBack(material);
}

void UseArchive(SubstanceArchive& archive)
{
    Load(archive);
    if (archive.GetPackageData() == nullptr)
        std::abort();
    volatile size_t sink = archive.GetPackageData()->GetPackageData().size();
    (void)sink;
    WriteBack(archive);
}

void UseTexture(ProceduralTexture& texture)
{
    Load(texture);
    volatile int64_t sink = int64_t(texture.GetDataWidth()) + texture.GetDataHeight() + texture.GetDataFormat() +
                            texture.GetEffectiveFormat() + (texture.GetOwner() != nullptr ? 1 : 0);
    (void)sink;
    WriteBack(texture);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::SetUpObjectProcess();
    if (!IsGfxDeviceCreated())
        SetGfxDevice(CreateNullGfxDevice());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    switch (data[0] % 3)
    {
    case 0:
        fuzzing::ReadAndUseObject<ProceduralMaterial>(data + 1, size - 1, UseMaterial);
        break;
    case 1:
        fuzzing::ReadAndUseObject<SubstanceArchive>(data + 1, size - 1, UseArchive);
        break;
    default:
        fuzzing::ReadAndUseObject<ProceduralTexture>(data + 1, size - 1, UseTexture);
        break;
    }
    return 0;
}
