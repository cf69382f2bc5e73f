/*
 * Joins, splits and rewrites paths purely as text, without touching the file system. Most
 * functions know only '/' as a separator; the ones that also take '\\' do so explicitly.
 */
#include "Runtime/Core/Utilities/PathUtilities.h"

#include <cstring>

namespace
{
// An empty side returns the other unchanged, with no separator added. Otherwise exactly one
// separator is put at the seam: "a/" and "/b", "a" and "/b", and "a" and "b" all give "a/b".
QueltStr JoinWith(const QueltStr& a, const QueltStr& b, char separator)
{
    if (b.empty())
        return a;
    if (a.empty())
        return b;
    const bool aEnds = a.back() == separator;
    const bool bStarts = b.front() == separator;
    QueltStr result;
    result.reserve(a.size() + b.size() + 1);
    result += a;
    if (aEnds && bStarts)
        result.append(b, 1, QueltStr::npos);
    else if (aEnds || bStarts)
        result += b;
    else
    {
        result += separator;
        result += b;
    }
    return result;
}

// Trailing and doubled separators don't count as parts. For "/a/b/", a is 3 (the 'b'), b is 2 and
// c is 1, which gives "/a". A path of one part, or of separators only, has an empty parent.
QueltStr ParentPath(const QueltStr& path, const char* separators)
{
    const size_t a = path.find_last_not_of(separators);
    if (a == QueltStr::npos)
        return QueltStr();
    const size_t b = path.find_last_of(separators, a);
    if (b == QueltStr::npos)
        return QueltStr();
    if (b == 0)
        return QueltStr("/");
    // Nothing but separators before the last part, as in "//a", means the parent is the root.
    const size_t c = path.find_last_not_of(separators, b - 1);
    if (c == QueltStr::npos)
        return QueltStr("/");
    return path.substr(0, c + 1);
}
} // namespace

QueltStr JoinPath(const QueltStr& a, const QueltStr& b)
{
    return JoinWith(a, b, '/');
}
QueltStr JoinPathWithBackslash(const QueltStr& a, const QueltStr& b)
{
    return JoinWith(a, b, '\\');
}

// A path ending in '/' gives an empty string.
QueltStr GetLastPathPart(const QueltStr& path)
{
    const size_t slash = path.rfind('/');
    return slash == QueltStr::npos ? path : path.substr(slash + 1);
}

// Returns a pointer into path, which needs no terminator as only length bytes are read.
const char* FindLastPathPart(const char* path, size_t length)
{
    for (size_t i = length; i > 0; --i)
        if (path[i - 1] == '/')
            return path + i;
    return path;
}

QueltStr GetParentPath(const QueltStr& path)
{
    return ParentPath(path, "/");
}
QueltStr GetParentPathAnySeparator(const QueltStr& path)
{
    return ParentPath(path, "\\/");
}

// Returned without the dot. The search stops at a '/', so "a.b/c" has no extension.
QueltStr GetPathExtension(const QueltStr& path)
{
    for (size_t i = path.size(); i > 0; --i)
    {
        const char c = path[i - 1];
        if (c == '/')
            return QueltStr();
        if (c == '.')
            return path.substr(i);
    }
    return QueltStr();
}

QueltStr RemoveExtension(const QueltStr& path)
{
    const size_t dot = path.rfind('.');
    if (dot == QueltStr::npos)
        return path;
    // A dot before the last '/' belongs to a directory: "a.b/c" stays as it is.
    const size_t slash = path.rfind('/');
    if (slash != QueltStr::npos && slash > dot)
        return path;
    return path.substr(0, dot);
}

QueltStr AppendExtension(const QueltStr& path, const QueltStr& extension)
{
    if (extension.empty())
        return path;
    QueltStr result;
    result.reserve(path.size() + 1 + extension.size());
    result += path;
    result += '.';
    result += extension;
    return result;
}

// "a/b/c" gives "b/c", and "/a" gives "a", its first part being empty.
QueltStr RemoveFirstPathPart(const QueltStr& path)
{
    const size_t slash = path.find('/');
    return slash == QueltStr::npos ? QueltStr() : path.substr(slash + 1);
}

// "/" alone and paths starting with "//" are kept.
QueltStr RemoveLeadingSlash(const QueltStr& path)
{
    if (path.size() > 1 && path[0] == '/' && path[1] != '/')
        return path.substr(1);
    return path;
}

const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool atStartOnly)
{
    const char* p = path;
    if (atStartOnly)
    {
        // strncmp stops at the terminator, so a path shorter than the prefix is fine.
        if (std::strncmp(path, prefix, prefixLength) == 0)
            p = path + prefixLength;
    }
    else if (prefixLength > 0)
    {
        const size_t pathLength = std::strlen(path);
        // Takes the first match anywhere; the bound keeps memcmp inside the path.
        for (size_t i = 0; i + prefixLength <= pathLength; ++i)
        {
            if (std::memcmp(path + i, prefix, prefixLength) == 0)
            {
                p = path + i + prefixLength;
                break;
            }
        }
    }
    // Runs without a match too, so leading separators are dropped either way.
    while (*p == '/' || *p == '\\')
        ++p;
    return p;
}

void ConvertBackslashesToSlashes(char* path)
{
    for (; *path; ++path)
        if (*path == '\\')
            *path = '/';
}

void ConvertSlashesToBackslashes(QueltStr& path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
}
