#pragma once
// A folder that the builder writes files into without ever following a
// symbolic link below it. The folder itself (the caller's choice) is created
// when missing and opened once; every component of a relative path is then
// created or opened relative to it with O_NOFOLLOW, so that a link planted
// inside, to a file, a dangling one or to a folder, refuses the path and
// nothing outside the folder changes. A file is written under a temporary
// name and renamed over its own only when all its bytes are there: a failed
// write leaves no file behind, and an older file of that name stays whole.
// One thread at a time.

#include <cstddef>
#include <functional>
#include <string>

class OutputFolder
{
public:
    OutputFolder() = default;
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // False with the reason when the folder can not be created or opened.
    bool Open(const char* folder, std::string* error);

    // Appends bytes to the file being written; false when they can not be.
    typedef std::function<bool(const void* bytes, size_t size)> Sink;
    // Paths are relative, "/"-separated, without ".." parts; empty and "."
    // parts are skipped. The folders on the way are created.
    bool CreateFolder(const std::string& path, std::string* error);
    // produce writes the file's bytes through the sink it is given.
    bool WriteFile(const std::string& path, const std::function<bool(const Sink&)>& produce, std::string* error);
    bool WriteFile(const std::string& path, const void* bytes, size_t size, std::string* error);

    // The path's parts as they are created, joined with "/"; empty when it
    // has none or a ".." part.
    static std::string NormalizePath(const std::string& path);

private:
    // The opened folder that holds the path's last part, created on the way,
    // with that part's name; -1 with the reason.
    int OpenParent(const std::string& path, std::string& name, std::string* error);

    int m_Folder = -1;
};
