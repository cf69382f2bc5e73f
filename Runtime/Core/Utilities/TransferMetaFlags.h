#pragma once
// Options per field that a class passes with each member it transfers. Here,
// below the serialization library, so that the core's own value types can
// name them too.

#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <cstdint>

enum TransferMetaFlags : uint32_t
{
    kNoTransferFlags = 0,
    // Recorded in generated type trees only; the player reads none of these
    // but the alignment bits.
    kHideInEditorMask = 0x1,     // file and path IDs, colour channels, names
    kNotEditableFlag = 0x10,     // sizes and names that follow from the data
    kStrongReferenceFlag = 0x40, // a reference that owns what it names
    kEditAsToggleFlag = 0x100,   // a bool stored as a byte
    kSettingFieldFlag = 0x800,   // a setting of a component, or a script's field
    kDebugFieldFlag = 0x1000,
    kAlignAfterFlag = 0x4000,
    kChildAlignsFlag = 0x8000,
    kHierarchyLinkFlag = 0x10000, // a link between an object, its components and parent
    kVectorLikeFlag = 0x200000,   // a node whose members form one vector-like value
    kBitMaskFlag = 0x400000,      // the mask of a bit field (with kHideInEditorMask)
    kNotAnimatableFlag = 0x800000,
    kUTF16CharFlag = 0x2000000, // a managed char stored as UInt16
    kLargeTextFlag = 0x4000000, // a text asset's whole text
};

inline TransferMetaFlags operator|(TransferMetaFlags a, TransferMetaFlags b)
{
    return TransferMetaFlags(uint32_t(a) | uint32_t(b));
}
