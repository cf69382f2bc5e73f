#pragma once
// TextAsset: an asset holding a block of text or raw bytes (the length
// counts the bytes; zero bytes may occur), and the path it was made from.
// Text set through SetText that is not valid UTF-8 keeps only its bytes
// below 0x7F. Main thread, as Object.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

class TextAsset : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(TextAsset, NamedObject, ClassID(TextAsset), "TextAsset")
public:
    TextAsset(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TextAsset() override;

    virtual void SetText(const QueltStr& text) { SetScript(text, false); }
    // Always true.
    virtual bool SetScript(const QueltStr& text, bool containsBinaryData);
    virtual QueltStr GetScriptClassName() const { return QueltStr(); }
    // The name the asset's content declares; the object name for plain text.
    virtual QueltStr GetDefinedName() const { return QueltStr(GetName()); }

    // Without the UTF-8 check.
    void AssignText(const QueltStr& text) { m_Script = text; }
    const QueltStr& GetScript() const { return m_Script; }
    const QueltStr& GetPathName() const { return m_PathName; }
    void SetPathName(const QueltStr& path) { m_PathName = path; }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Script, "m_Script", kLargeTextFlag | kHideInEditorMask);
        transfer.Transfer(m_PathName, "m_PathName", kHideInEditorMask);
    }

private:
    QueltStr m_PathName;
    QueltStr m_Script;
};

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF): the verdict of the runtime's string conversion.
bool IsValidUTF8(const char* bytes, size_t length);
