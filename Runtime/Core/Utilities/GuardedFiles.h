#pragma once
// Folders and files that another user of the machine cannot redirect: a
// folder private to this user, opened one level at a time from the root,
// and a file put in place under a fresh name of its own, then renamed over
// its final name, never written through a link. Over POSIX calls directly;
// any thread.

#include <cstddef>
#include <string>
#include <sys/types.h>

// A checked folder: the descriptor its files are opened through, and what
// it was when checked. `error` is the errno of the step that failed.
struct PrivateFolder
{
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    int error = 0;
};

// Walks the absolute path from the root, one descriptor at a time, so that
// what is checked is what is opened next. Every folder on the way must be
// the user's or root's and closed to others (or sticky), and none a link;
// the folder itself must be the user's, and is closed to everyone else
// (0700). With `create`, missing folders are made (0700). Empty on success,
// else why the folder is refused (a missing folder without `create` sets
// `error` to ENOENT). The caller closes `out.fd`.
std::string OpenPrivateFolder(const std::string& path, bool create, PrivateFolder& out);

// Writes the bytes to a new file in the path's folder, made under a fresh
// name with O_EXCL | O_NOFOLLOW, then renamed over the path, so that a
// reader sees the old file or the whole new one and a link planted at the
// name never leads the write elsewhere. A link or a folder at the path is
// refused. On failure nothing is left behind and `error` says why. With
// `keptOpen`, the file stays open for more writes once in place and the
// caller closes the descriptor.
bool PutFileInPlace(const std::string& path, const void* bytes, size_t size, std::string& error,
                    int* keptOpen = nullptr);
