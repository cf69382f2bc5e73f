// Feeds arbitrary bytes to a 2D texture as its stored form: the first byte
// picks the reader (0 native, 1 byte-swapping, 2 tolerant over the texture's
// own type tree), the rest is the object. What was read is then used the way
// loading and scripts use it: awakened (uploaded to the null device), its
// flags, dimension and pixels read, and written back.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tests/Support/ObjectFuzzing.h"

#include <cstdint>
#include <vector>

namespace
{
void Use(Texture2D& texture)
{
    texture.AwakeFromLoadThreaded();
    texture.AwakeFromLoad(kAwakeDefault);
    volatile int sink = int(texture.GetDimension()) + int(texture.GetIsReadable()) + int(texture.GetReadAllowed()) +
                        int(texture.IsNonPowerOfTwo());
    (void)sink;
    const int width = texture.GetDataWidth(), height = texture.GetDataHeight();
    if (texture.GetIsReadable() && width > 0 && height > 0 && width <= 64 && height <= 64)
    {
        std::vector<ColorRGBA32> pixels(size_t(width) * height);
        (void)texture.GetPixels32(0, pixels.data(), int(pixels.size()));
    }
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToBuffer(texture, again, 0);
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
    fuzzing::ReadAndUseObject<Texture2D>(data, size, Use);
    return 0;
}
