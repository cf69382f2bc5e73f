/*
 * Translates errno values to Windows error codes and those codes to message text, with one switch
 * for each step. The two chain: ENOSPC becomes 112, which becomes "There is not enough space on
 * the disk." and a line end. Each code the first switch returns has a text in the second. Neither
 * function keeps state.
 */
#include "Runtime/Storage/Platform/NativeErrors.h"

#include "Runtime/Core/Utilities/StringFormat.h"

#include <cerrno>

// The mapping loses detail: several errno values share a code, so the errno cannot be recovered
// from the result. The value is passed in, so a caller has to take it from errno before another
// call overwrites it.
int ErrnoToWindowsError(int e)
{
    switch (e)
    {
    case 0:
        return kWinErrorSuccess;
    case ENOENT:
        return kWinErrorFileNotFound;
    case ENOTDIR: // a folder along the path is a file: Windows says path not found
        return kWinErrorPathNotFound;
    case EMFILE:
    case ENFILE:
        return kWinErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR: // opening a folder as a file is access denied on Windows
        return kWinErrorAccessDenied;
    case EBADF:
        return kWinErrorInvalidHandle;
    case ENOMEM:
        return kWinErrorNotEnoughMemory;
    case EXDEV:
        return kWinErrorNotSameDevice;
    case EROFS:
        return kWinErrorWriteProtect;
    case EBUSY:
    case ETXTBSY:
        return kWinErrorSharingViolation;
    // On Linux EAGAIN has the same value, so it ends up here too.
    case EWOULDBLOCK: // a taken flock stands for a denied sharing mode
        return kWinErrorSharingViolation;
    // Where both names have one value, as on Linux, a second label would be a duplicate case and
    // would not compile; hence the preprocessor test around the next one.
    case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
    case ENOSYS:
        return kWinErrorNotSupported;
    // Gives 183, not 80, although both codes have a text below.
    case EEXIST:
        return kWinErrorAlreadyExists;
    case EINVAL:
        return kWinErrorInvalidParameter;
    case ENOSPC:
    case EDQUOT:
        return kWinErrorDiskFull;
    case ENOTEMPTY:
        return kWinErrorDirNotEmpty;
    case ENAMETOOLONG:
        return kWinErrorFilenameExcedRange;
    case ELOOP:
        return kWinErrorCantResolveFilename;
    default:
        // This code has a text of its own below, so an unmapped errno reads as a device failure
        // and not as "Unknown error".
        return 31; // ERROR_GEN_FAILURE
    }
}

// Knows more codes than the errno mapping produces: 33, 38, 80, 123, 170 and 267 have to come from
// other callers.
QueltStr GetWindowsErrorText(int code)
{
    const char* text = nullptr;
    switch (code)
    {
    case 0:
        text = "The operation completed successfully.";
        break;
    case 2:
        text = "The system cannot find the file specified.";
        break;
    case 3:
        text = "The system cannot find the path specified.";
        break;
    case 4:
        text = "The system cannot open the file.";
        break;
    case 5:
        text = "Access is denied.";
        break;
    case 6:
        text = "The handle is invalid.";
        break;
    case 8:
        text = "Not enough memory resources are available to process this command.";
        break;
    case 17:
        text = "The system cannot move the file to a different disk drive.";
        break;
    case 19:
        text = "The media is write protected.";
        break;
    case 31:
        text = "A device attached to the system is not functioning.";
        break;
    case 32:
        text = "The process cannot access the file because it is being used by another process.";
        break;
    case 33:
        text = "The process cannot access the file because another process has locked a portion of the file.";
        break;
    case 38:
        text = "Reached the end of the file.";
        break;
    case 50:
        text = "The request is not supported.";
        break;
    case 80:
        text = "The file exists.";
        break;
    case 87:
        text = "The parameter is incorrect.";
        break;
    case 112:
        text = "There is not enough space on the disk.";
        break;
    case 123:
        text = "The filename, directory name, or volume label syntax is incorrect.";
        break;
    case 145:
        text = "The directory is not empty.";
        break;
    case 170:
        text = "The requested resource is in use.";
        break;
    case 183:
        text = "Cannot create a file when that file already exists.";
        break;
    case 206:
        text = "The filename or extension is too long.";
        break;
    case 267:
        text = "The directory name is invalid.";
        break;
    case 1921:
        text = "The name of the file cannot be resolved by the system.";
        break;
    default:
        break;
    }
    // Unlike the known texts, this one carries no line end: code 1234 gives just "Unknown error
    // [1234]".
    if (!text)
        return Format("Unknown error [%i]", code);
    QueltStr result(text);
    result += "\r\n";
    return result;
}
