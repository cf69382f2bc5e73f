#pragma once
// The folders the player gives the game and its own caches, and opening a
// web address in the user's browser. Paths are UTF-8 with "/" separators.
// None of the paths is kept: each call looks at the file system again (the
// base folders themselves are kept by the system information). Main thread.
//
// Per-game folders are named after the player settings' company and product
// in one of three forms (CompanyNameInForm): forms 0 and 1 are looked up,
// form 2 is created. Form 2 keeps the product name as it is, so a per-game
// folder that would not lie below its base (a product such as "..") is "".

#include "Runtime/Core/Utilities/DetachedProgram.h"
#include "Runtime/Core/Utilities/QueltStr.h"

#include <string>
#include <vector>

// "<company>/<product>" and "<company>_<product>" in form 0, 1 or 2, from
// the player settings (empty names before they are loaded).
QueltStr GetCompanyProductFolder(int form);
QueltStr GetCompanyProductName(int form);

// The data folder, and its "StreamingAssets" (never looked for).
QueltStr GetApplicationDataPath();
QueltStr GetStreamingAssetsPath();

// True with the path of the first of forms 0 and 1 that is a folder below
// the base; else false with the form-2 path ("" when that would leave the
// base).
bool FindApplicationFolder(const QueltStr& base, QueltStr& path);
bool FindApplicationFolderFor(const QueltStr& base, const QueltStr& companyName, const QueltStr& productName,
                              QueltStr& path);
// The per-game folder below the base: found, else created in form 2; ""
// when the base is empty or the folder cannot be made.
QueltStr GetApplicationFolderBelow(const QueltStr& base, const QueltStr& companyName, const QueltStr& productName);

// Below the LocalLow folder and the temporary folder.
QueltStr GetPersistentDataPath();
QueltStr GetTemporaryCachePath();

// Opens an http, https or mailto address with the user's handler
// ("xdg-open", the address as its one argument, no shell); anything else is
// refused in the log. Failures only show in the log.
void OpenURL(const QueltStr& url);

// Null goes back to starting the program.
void SetURLLauncher(ProgramLauncher launcher);
