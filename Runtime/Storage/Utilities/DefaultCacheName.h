#pragma once
// The name of a game's default cache folder, built from the company and
// product names of the player settings. Any thread that may ask the file
// system whether a folder exists.

#include "Runtime/Core/Utilities/QueltStr.h"

// The three spellings of a company or product name as a folder name, byte by
// byte; "plain" is an ASCII letter, digit or white space:
// 0. each byte that directly follows one that is not plain becomes "_" (never
//    the first), judged on the name as given;
// 1. each byte that is not plain itself becomes "_";
// 2. the company's NUL / \ ? * % : | " < > . become "_", the product as is.
// Forms 0 and 1 are only looked up; form 2 is the one that gets created.
QueltStr CompanyNameInForm(const QueltStr& companyName, int form);
QueltStr ProductNameInForm(const QueltStr& productName, int form);
// "<company>_<product>" in that form (the "_" even when a name is empty).
QueltStr CompanyProductNameInForm(const QueltStr& companyName, const QueltStr& productName, int form);

// "<company>_<product>" in the first of forms 0 and 1 whose folder exists
// below the cache root, else in form 2. Nothing is created. The caller passes
// the player settings' "companyName" and "productName".
QueltStr GetCacheFolderName(const QueltStr& cacheRoot, const QueltStr& companyName, const QueltStr& productName);
