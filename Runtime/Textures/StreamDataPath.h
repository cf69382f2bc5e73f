#pragma once
// Where a texture's "m_StreamData" may point: a file beside the serialized
// file holding the object, in its folder of the data folder or inside the
// archive that holds it. The stored path is outside input: absolute paths,
// other schemes or archives, "..", "." and empty components are refused.
// Plain strings: any thread.

#include "Runtime/Core/Utilities/QueltStr.h"

// The path to open for `storedPath` next to `holdingFilePath` (a path as the
// persistent manager names its files); false with the reason in `error`.
bool ResolveStreamDataPath(const QueltStr& holdingFilePath, const QueltStr& storedPath, QueltStr& resolved,
                           QueltStr& error);
