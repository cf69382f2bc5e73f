/*
 * Opens a path without blocking, asks the open descriptor rather than the path what it names, and
 * goes on only with a regular file. CheckInputFile stops at the size, while ReadInputFile passes
 * its descriptor to ReadOpenedInputFile, which closes it on each way out.
 */
#include "Tools/GameBuilder/InputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The descriptor of a regular file, or -1 with the status. O_NONBLOCK keeps
// the open of a FIFO from waiting for a writer; it is then refused.
int OpenRegular(const char* path, uint64_t& size, InputFileStatus& status)
{
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
    {
        // ENOTDIR means that a folder in the path is something else, as in "a.txt/b", so the file
        // counts as missing too.
        status = (errno == ENOENT || errno == ENOTDIR) ? kInputFileMissing : kInputFileUnreadable;
        return -1;
    }
    struct stat st;
    const bool known = fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode))
    {
        status = known ? kInputFileNotRegular : kInputFileUnreadable;
        close(fd);
        return -1;
    }
    size = uint64_t(st.st_size);
    status = kInputFileOK;
    return fd;
}
} // namespace

InputFileStatus CheckInputFile(const char* path, uint64_t* size)
{
    uint64_t length = 0;
    InputFileStatus status;
    const int fd = OpenRegular(path, length, status);
    if (fd < 0)
        return status;
    close(fd);
    if (size)
        *size = length;
    return kInputFileOK;
}

InputFileStatus ReadInputFile(const char* path, uint64_t maxSize, dynamic_array<uint8_t>& bytes, uint64_t* size)
{
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return (errno == ENOENT || errno == ENOTDIR) ? kInputFileMissing : kInputFileUnreadable;
    return ReadOpenedInputFile(fd, maxSize, bytes, size);
}

InputFileStatus ReadOpenedInputFile(int fd, uint64_t maxSize, dynamic_array<uint8_t>& bytes, uint64_t* size)
{
    struct stat st;
    const bool known = fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode))
    {
        close(fd);
        return known ? kInputFileNotRegular : kInputFileUnreadable;
    }
    const uint64_t length = uint64_t(st.st_size);
    // Stored before the limit is checked, so that a caller told kInputFileTooLarge can still
    // report the size.
    if (size)
        *size = length;
    if (length > maxSize)
    {
        close(fd);
        return kInputFileTooLarge;
    }
    bytes.resize_uninitialized(size_t(length));
    uint64_t done = 0;
    while (done < length)
    {
        // A read may give fewer bytes than asked: of 10 bytes with 4 read, the next pass asks for
        // 6 at offset 4.
        const ssize_t n = pread(fd, bytes.data() + done, size_t(length - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            close(fd);
            return kInputFileUnreadable;
        }
        // The file ended before its queried length; the last resize drops the tail that was never
        // filled.
        if (n == 0)
            break;
        done += uint64_t(n);
    }
    close(fd);
    bytes.resize_uninitialized(size_t(done));
    return kInputFileOK;
}
