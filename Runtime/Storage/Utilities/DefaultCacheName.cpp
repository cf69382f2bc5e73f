/*
 * Spells company and product names as folder names and picks the spelling whose folder is already
 * there. GetCacheFolderName tries forms 0 and 1 in that order and falls back to form 2 without
 * looking it up. The helpers work on copies and keep the length of the name.
 */
#include "Runtime/Storage/Utilities/DefaultCacheName.h"

#include "Runtime/Core/Utilities/PathUtilities.h"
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

// False as well when there is no file system or the path is a file; the caller then moves on to
// the next form.
bool FolderExists(const QueltStr& path)
{
    FileSystem* fs = GetFileSystem();
    if (!fs)
        return false;
    FileSystemEntry entry(fs->ToAbsolutePath(path.c_str()).c_str());
    return entry.IsExistingDirectory();
}
} // namespace

QueltStr CompanyNameInForm(const QueltStr& companyName, int form)
{
    if (form == 0)
        return MarkAfterOther(companyName);
    if (form == 1)
        return MarkOther(companyName);
    return MarkReserved(companyName);
}

QueltStr ProductNameInForm(const QueltStr& productName, int form)
{
    if (form == 0)
        return MarkAfterOther(productName);
    if (form == 1)
        return MarkOther(productName);
    return productName;
}

QueltStr CompanyProductNameInForm(const QueltStr& companyName, const QueltStr& productName, int form)
{
    return CompanyNameInForm(companyName, form) + "_" + ProductNameInForm(productName, form);
}

QueltStr GetCacheFolderName(const QueltStr& cacheRoot, const QueltStr& companyName, const QueltStr& productName)
{
    // The folders live below the root, not in the current (data) folder.
    for (int form = 0; form < 2; ++form)
    {
        // With both folders present form 0 wins, as it is tried first.
        const QueltStr name = CompanyProductNameInForm(companyName, productName, form);
        if (FolderExists(JoinPath(cacheRoot, name)))
            return name;
    }
    return CompanyProductNameInForm(companyName, productName, 2);
}
