#include "Runtime/Animator/Controller/NameHash.h"

#include "Runtime/Core/Utilities/TextEncoding.h"
#include "Runtime/Mono/ScriptingUtility.h"

uint32_t ComputeStringCRC32UTF16(const char16_t* units, size_t count)
{
    // The low bytes go to the core's CRC in runs through a small buffer:
    // no allocation, one table step per byte.
    constexpr size_t kRun = 128;
    uint8_t bytes[kRun];
    uint32_t crc = FinalizeCRC32(0);
    while (count > 0)
    {
        const size_t n = count < kRun ? count : kRun;
        for (size_t i = 0; i < n; ++i)
            bytes[i] = uint8_t(units[i]);
        crc = UpdateCRC32(crc, bytes, n);
        units += n;
        count -= n;
    }
    return FinalizeCRC32(crc);
}

uint32_t NameHashOfUTF16(const char16_t* units, size_t count)
{
    if (IsAsciiUTF16(units, count))
        return ComputeStringCRC32UTF16(units, count);
    // Hashed at full length, as the ASCII road does.
    QueltStr utf8;
    ConvertUTF16StringToUTF8(units, count, utf8);
    return ComputeCRC32(utf8.data(), utf8.size());
}

namespace AnimatorBindings
{
uint32_t StringToHash(ScriptingStringPtr name)
{
    if (name == nullptr)
        return 0;
    return NameHashOfUTF16(Scripting::GetStringChars(name), size_t(Scripting::GetStringLength(name)));
}
} // namespace AnimatorBindings
