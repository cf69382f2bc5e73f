#pragma once
// The process-wide name of a stored object: the persistent manager's global
// serialized file index and the object's local identifier in that file.
// A plain value; any thread.

#include <cstdint>

struct SerializedObjectIdentifier
{
    // -1: no file.
    int32_t serializedFileIndex = -1;
    int64_t localIdentifierInFile = 0;

    SerializedObjectIdentifier() = default;
    SerializedObjectIdentifier(int32_t fileIndex, int64_t localIdentifier)
        : serializedFileIndex(fileIndex), localIdentifierInFile(localIdentifier)
    {
    }

    friend bool operator==(const SerializedObjectIdentifier& a, const SerializedObjectIdentifier& b)
    {
        return a.serializedFileIndex == b.serializedFileIndex && a.localIdentifierInFile == b.localIdentifierInFile;
    }
    friend bool operator!=(const SerializedObjectIdentifier& a, const SerializedObjectIdentifier& b)
    {
        return !(a == b);
    }
    // By file index, then by local identifier.
    friend bool operator<(const SerializedObjectIdentifier& a, const SerializedObjectIdentifier& b)
    {
        if (a.serializedFileIndex != b.serializedFileIndex)
            return a.serializedFileIndex < b.serializedFileIndex;
        return a.localIdentifierInFile < b.localIdentifierInFile;
    }
};
