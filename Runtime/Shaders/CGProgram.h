#pragma once
// CGProgram (class 109): a text asset of shader program source. The player
// only loads such objects; it does nothing with them beyond the text asset.

#include "Runtime/Objects/TextAsset.h"

class CGProgram : public TextAsset
{
    QUELT_DECLARE_OBJECT_CLASS(CGProgram, TextAsset, ClassID(CGProgram), "CGProgram")
public:
    CGProgram(MemLabelIdentifier label, ObjectCreationMode mode) : TextAsset(label, mode) {}
    ~CGProgram() override = default;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};
