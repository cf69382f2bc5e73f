#pragma once
// What the cloud services take from the machine, behind one seam so that
// tests can move the clocks and make deletions fail: the two clocks, the
// deletion of block folders and files, and the lock test. The default
// answers from the system. Any thread; tests install theirs before any
// service starts and take it out after every service stopped.

#include <cstdint>

class ICloudPlatform
{
public:
    virtual ~ICloudPlatform() = default;
    // GetTimeSinceStartup.
    virtual double SecondsSinceStartup();
    // Whole seconds since 1970.
    virtual uint64_t WallClockSeconds();
    // Removes a folder with its contents; links inside are removed, never
    // followed. True when nothing is left at the path.
    virtual bool DeleteFolder(const char* path);
    // Removes one file (or link). True when nothing is left at the path.
    virtual bool DeleteFile(const char* path);
    // Whether the file cannot be opened for writing.
    virtual bool IsFileLocked(const char* path);
};

ICloudPlatform& GetCloudPlatform();
// Null puts the system's answers back.
void SetCloudPlatform(ICloudPlatform* platform);
