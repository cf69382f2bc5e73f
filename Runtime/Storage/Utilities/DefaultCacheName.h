#pragma once
// The name of a game's default cache folder, built from the company and
// product names of the player settings. Any thread that may ask the file
// system whether a folder exists.

#include "Runtime/Core/Utilities/QueltStr.h"

// "<company>_<product>" in the first of three spellings whose folder exists
// (the bare name made absolute by the file system), else in the third:
// 1. each character that directly follows one other than an ASCII letter,
//    digit or white space becomes "_" (never the first);
// 2. each such other character itself becomes "_";
// 3. the company's NUL / \ ? * % : | " < > . become "_", the product as is.
// The player settings' caller passes their "companyName" and "productName".
QueltStr GetDefaultCacheName(const QueltStr& companyName, const QueltStr& productName);
