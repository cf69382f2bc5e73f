/*
 * Registers the text asset class, stores its text and checks that text for well-formed UTF-8.
 * SetScript uses the checker to decide whether to keep the text whole or filter it byte by byte.
 */
#include "Runtime/Objects/TextAsset.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

QUELT_REGISTER_CORE_CLASS(TextAsset, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(TextAsset)

TextAsset::TextAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

TextAsset::~TextAsset() = default;

bool IsValidUTF8(const char* bytes, size_t length)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < length)
    {
        const unsigned char c = p[i];
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        size_t count;
        uint32_t code;
        // count is the number of continuation bytes still to come. 0xC0 and 0xC1 are refused as
        // lead bytes because they could only start overlong forms.
        if (c >= 0xC2 && c <= 0xDF)
            count = 1, code = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF)
            count = 2, code = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4)
            count = 3, code = c & 0x07;
        else
            return false;
        // Refuses a sequence cut off by the end: with 2 bytes left and count 2, the lead byte
        // leaves room for only one more.
        if (length - i <= count)
            return false;
        for (size_t k = 1; k <= count; ++k)
        {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        // The lead byte alone does not rule out overlong forms: E0 80 80 gets this far with code
        // 0, below the 0x800 that three bytes must reach.
        if ((count == 2 && code < 0x800) || (count == 3 && code < 0x10000) || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += count + 1;
    }
    return true;
}

bool TextAsset::SetScript(const QueltStr& text, bool containsBinaryData)
{
    m_Script = text;
    // Only while a scripting runtime is loaded: its string conversion is
    // what would refuse the bytes.
    const bool runtimeLoaded = GetManagerPtrFromContext(ManagerContext::kMonoManager) != nullptr;
    if (!containsBinaryData && runtimeLoaded && !IsValidUTF8(text.data(), text.size()))
    {
        m_Script.clear();
        for (char c : text)
            if (static_cast<unsigned char>(c) < 0x7F)
                m_Script.push_back(c);
    }
    return true;
}
