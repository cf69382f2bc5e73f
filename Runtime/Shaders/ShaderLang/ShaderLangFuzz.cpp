// Feeds arbitrary bytes to the shader language's two readers of outside
// data: bytes that begin with the record magic go to the compiled sub-program
// record reader, every other input to the shader text parser, and a text that
// parses on to the conversion into a runtime shader on a stub device. Each
// must give a result or refuse the input, never crash, hang or read past it.
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/GfxDevice/GfxDeviceStub.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Runtime/Shaders/ShaderLang/ShaderConversion.h"
#include "Runtime/Shaders/ShaderLang/ShaderErrorList.h"
#include "Runtime/Shaders/ShaderLang/ShaderParser.h"
#include "Runtime/Shaders/ShaderLang/SubProgramRecord.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
bool gLastInputOpened = false;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeMainThreadMemory();
    ExecuteStaticInitCallbacks();
    static GfxDeviceStub device;
    SetGfxDevice(&device);
    return 0;
}

// For the regression runner: whether the last input parsed.
extern "C" int QueltFuzzLastInputOpened()
{
    return gLastInputOpened ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input, so that reading past it is caught.
    std::vector<uint8_t> bytes(data, data + size);
    const uint8_t magic[4] = {0xA6, 0xC8, 0x02, 0x0C};
    if (size >= 4 && std::memcmp(bytes.data(), magic, 4) == 0)
    {
        GetSubProgramRecordType(bytes.data(), bytes.data() + size);
        std::unique_ptr<ParsedSubProgram> sub(ReadSubProgramRecord(bytes.data(), bytes.data() + size));
        gLastInputOpened = sub != nullptr;
        return 0;
    }
    ShaderErrorList errors;
    ParsedShader* shader = ParseShaderText(reinterpret_cast<const char*>(bytes.data()), size, kGfxRendererNull, errors);
    gLastInputOpened = shader != nullptr;
    if (shader != nullptr && !errors.HasErrors())
    {
        ShaderLang::RuntimeShader* runtime = ShaderLang::CreateRuntimeShader(*shader, nullptr, false, errors, nullptr);
        if (runtime != nullptr)
        {
            runtime->PostLoad();
            QUELT_DELETE(runtime, kMemShader);
        }
    }
    DestroyParsedShader(shader);
    return 0;
}
