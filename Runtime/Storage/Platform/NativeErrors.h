#pragma once
// The engine keeps native errors as Windows error codes. Here POSIX errno
// values are mapped to the codes the Windows calls would have reported, and
// codes are turned into the system's message text. Free functions: any thread.

#include "Runtime/Core/Utilities/QueltStr.h"

enum WindowsErrorCode
{
    kWinErrorSuccess = 0,
    kWinErrorFileNotFound = 2,
    kWinErrorPathNotFound = 3,
    kWinErrorTooManyOpenFiles = 4,
    kWinErrorAccessDenied = 5,
    kWinErrorInvalidHandle = 6,
    kWinErrorNotEnoughMemory = 8,
    kWinErrorNotSameDevice = 17,
    kWinErrorWriteProtect = 19,
    kWinErrorSharingViolation = 32,
    kWinErrorLockViolation = 33,
    kWinErrorHandleEOF = 38,
    kWinErrorNotSupported = 50,
    kWinErrorFileExists = 80,
    kWinErrorInvalidParameter = 87,
    kWinErrorDiskFull = 112,
    kWinErrorInvalidName = 123,
    kWinErrorDirNotEmpty = 145,
    kWinErrorBusy = 170,
    kWinErrorAlreadyExists = 183,
    kWinErrorFilenameExcedRange = 206,
    kWinErrorDirectory = 267,
    kWinErrorCantResolveFilename = 1921,
};

// errno to the Windows code of the same failure (ERROR_GEN_FAILURE, 31, for
// values without a counterpart).
int ErrnoToWindowsError(int errnoValue);

// The system message text of a Windows code, as FormatMessageW gives it
// (ending in "\r\n"); "Unknown error [%i]" for codes without text.
QueltStr GetWindowsErrorText(int windowsCode);
