#pragma once
// The kit's file callbacks over a download that may still be arriving: the
// "file name" the kit passes is the WWW object, the file handle is the
// download, and each open keeps its own read position. The kit calls them
// on its own threads; every look at the download's bytes is under its lock.

#include <cstdint>

class WWW;

struct DownloadReadPosition
{
    WWW* download = nullptr;
    uint32_t position = 0;
    uint32_t estimatedSize = 0;
};

int DownloadStreamOpen(const char* name, int unicode, unsigned* fileSize, void** handle, void** userData);
int DownloadStreamClose(void* handle, void* userData);
int DownloadStreamRead(void* handle, void* buffer, unsigned size, unsigned* read, void* userData);
int DownloadStreamSeek(void* handle, unsigned position, void* userData);

// The file size reported for a download of `received` bytes at `progress`:
// received / progress, truncated and held to 32 bits; a download that does
// not know its length yet (progress not above 0) reports what it has.
uint32_t EstimateDownloadSize(uint64_t received, float progress);
