/*
 * Derives two CRC-32 tags from fixed type strings, one for sounds and one for channels; the first
 * call to each tag method computes its value and a function-local static keeps it.
 */
#include "Runtime/Audio/sound/SoundUserData.h"

#include "Runtime/Core/Utilities/CRC32.h"

const char* SoundUserDataGeneric::SoundTypeString()
{
    return "const char *__cdecl SoundUserDataGeneric::GetUserDataString<class SoundHandle::Instance>(void)";
}

const char* SoundUserDataGeneric::ChannelTypeString()
{
    return "const char *__cdecl SoundUserDataGeneric::GetUserDataString<class SoundChannelInstance>(void)";
}

uint32_t SoundUserDataGeneric::SoundTag()
{
    static const uint32_t tag = ComputeStringCRC32(SoundTypeString());
    return tag;
}

uint32_t SoundUserDataGeneric::ChannelTag()
{
    static const uint32_t tag = ComputeStringCRC32(ChannelTypeString());
    return tag;
}
