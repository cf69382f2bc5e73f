#include "Runtime/Storage/Utilities/DefaultCacheName.h"

#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Runtime/Storage/FileSystem/FileSystemEntry.h"

#include <cstring>

namespace
{
// Bytes 0 and 128 to 255 count as "other".
bool IsPlain(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
           (c >= '\t' && c <= '\r');
}

QueltStr MarkAfterOther(const QueltStr& name)
{
    QueltStr out(name);
    for (size_t i = 1; i < name.size(); ++i)
        if (!IsPlain((unsigned char)name[i - 1]))
            out[i] = '_';
    return out;
}

QueltStr MarkOther(const QueltStr& name)
{
    QueltStr out(name);
    for (char& c : out)
        if (!IsPlain((unsigned char)c))
            c = '_';
    return out;
}

QueltStr MarkReserved(const QueltStr& name)
{
    QueltStr out(name);
    for (char& c : out)
        if (c == 0 || strchr("/\\?*%:|\"<>.", c))
            c = '_';
    return out;
}

bool FolderExists(const QueltStr& name)
{
    FileSystem* fs = GetFileSystem();
    if (!fs)
        return false;
    FileSystemEntry entry(fs->ToAbsolutePath(name.c_str()).c_str());
    return entry.IsExistingDirectory();
}
} // namespace

QueltStr GetDefaultCacheName(const QueltStr& companyName, const QueltStr& productName)
{
    const QueltStr first = MarkAfterOther(companyName) + "_" + MarkAfterOther(productName);
    if (FolderExists(first))
        return first;
    const QueltStr second = MarkOther(companyName) + "_" + MarkOther(productName);
    if (FolderExists(second))
        return second;
    return MarkReserved(companyName) + "_" + productName;
}
