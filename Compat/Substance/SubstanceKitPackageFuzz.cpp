// Feeds arbitrary bytes to the kit as a package: read, linked twice into one
// handle, and the linked result computed.
#include "Compat/Substance/SubstanceKit.h"

#include <cstdint>
#include <cstdlib>

namespace
{
void* FuzzMalloc(size_t size, size_t)
{
    return std::malloc(size);
}
void FuzzOutput(SubstanceKit::Handle* handle, uint32_t index, void*)
{
    SubstanceKit::OutputDesc desc;
    SubstanceKit::TextureBuffer buffer;
    if (SubstanceKit::GetOutputDesc(handle, index, &desc) == 0 &&
        SubstanceKit::GetOutputTexture(handle, 2, desc.uid, 1, &buffer) == 0)
        std::free(buffer.pixels);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace SubstanceKit;
    Package package;
    // ReadPackage accepts sides up to 4096, so one output could still ask for 16,777,216 texels.
    // The loop after it stops at 65,536 texels per output: 512 x 128 passes, 512 x 129 does not.
    if (!ReadPackage(data, size, package))
        return 0;
    // Keep computations small.
    for (const PackageOutput& output : package.outputs)
        if (size_t(output.width) * output.height > 256 * 256)
            return 0;
    LinkerContext* linker = nullptr;
    CreateLinkerContext(&linker, 65537, 19);
    LinkerHandle* link = nullptr;
    CreateLinkerHandle(&link, linker);
    substanceLinkerHandlePushAssemblyMemory(link, data, size);
    // The same bytes again make the output UIDs of the second assembly clash with those of the
    // first, so the renaming runs as well as the merging.
    substanceLinkerHandlePushAssemblyMemory(link, data, size);
    const uint8_t* linked = nullptr;
    size_t linkedSize = 0;
    if (substanceLinkerHandleLink(link, &linked, &linkedSize) == 0)
    {
        Context* context = nullptr;
        CreateContext(&context, nullptr, 65540, 0);
        SetContextCallback(context, kCallbackMalloc, reinterpret_cast<void*>(&FuzzMalloc));
        SetContextCallback(context, kCallbackOutputComputed, reinterpret_cast<void*>(&FuzzOutput));
        Handle* handle = nullptr;
        if (substanceHandleInit(&handle, context, linked, linkedSize, nullptr) == 0)
        {
            StartComputation(handle, 0);
            ReleaseHandle(handle);
        }
        ReleaseContext(context);
    }
    // The linked bytes belong to this handle and the engine handle was initialised from them, so
    // it goes only after the computation is over and the engine handle is released.
    DestroyLinkerHandle(link);
    ReleaseLinkerContext(linker);
    return 0;
}
