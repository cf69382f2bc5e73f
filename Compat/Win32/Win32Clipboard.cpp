/*
 * Keeps movable memory blocks and a clipboard of format-to-handle entries, and converts between
 * UTF-8 and UTF-16. Text that is set goes from its block through Utf16ToUtf8 to X11Clipboard::Own
 * when a display is open; text held by another client comes back through Fetch, Utf8ToUtf16 and a
 * new block kept in gReadCopy. Emptying, setting and getting need OpenClipboard first, while
 * asking for a format does not. The block table has its own mutex, which is not recursive, so code
 * holding it must not call the Global functions.
 */
#include "Compat/Win32/Win32Clipboard.h"

#include "Compat/Win32/Win32ClipboardX11.h"
#include "Compat/Win32/Win32Display.h"
#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32WindowInternal.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// A request of exactly 268,435,456 bytes still passes, as GlobalAlloc refuses only what is larger.
constexpr size_t kMaxGlobalBytes = size_t(256) << 20;

// The block's own address serves as its handle. The vector is sized once in GlobalAlloc and not
// resized later, so a pointer from GlobalLock holds until GlobalFree.
struct GlobalBlock
{
    std::vector<uint8_t> bytes;
    // Decides only what GlobalUnlock returns; GlobalFree deletes the block whatever the count.
    int locks = 0;
};
std::mutex gMemoryMutex;
// Never destroyed: what the clipboard holds at exit stays reachable.
std::map<void*, GlobalBlock*>& gBlocks = *new std::map<void*, GlobalBlock*>;

// The caller must hold gMemoryMutex. The handle is compared as a key and not dereferenced, so a
// stray pointer gives null instead of a bad read.
GlobalBlock* FindBlock(HGLOBAL memory)
{
    auto it = gBlocks.find(memory);
    return it == gBlocks.end() ? nullptr : it->second;
}

// The clipboard's own formats (handles it owns) and the memory it handed
// out for text read from another X client.
std::map<UINT, HANDLE>& gFormats = *new std::map<UINT, HANDLE>;
bool gOpen = false;
// Owned here and not listed in gFormats. It is freed by the next open, by emptying, or by the next
// successful read from X.
HGLOBAL gReadCopy = nullptr;
bool gClipboardCloseHookAdded = false;

void FreeFormats()
{
    for (auto& entry : gFormats)
        GlobalFree(entry.second);
    // The handles are dead after the loop; left in the map they would be handed out or freed
    // again.
    gFormats.clear();
}

void FreeReadCopy()
{
    // GlobalFree on null would set ERROR_INVALID_HANDLE and hide the caller's last error.
    if (gReadCopy != nullptr)
        GlobalFree(gReadCopy);
    gReadCopy = nullptr;
}

// Call this before any use of X11Clipboard that may start or query its connection, so that closing
// the display also closes the clipboard's. The flag is not reset, so the hook is added once even
// if displays come and go.
void UseX()
{
    if (!gClipboardCloseHookAdded)
    {
        AddWindowDisplayCloseHook(&X11Clipboard::Close);
        gClipboardCloseHookAdded = true;
    }
}

// Whether another X client holds the clipboard, so that text comes from it.
bool TextIsElsewhere()
{
    if (!IsWindowDisplayOpen())
        return false;
    UseX();
    // Also true when nobody owns the selection; Fetch then fails and the caller reports no text.
    return !X11Clipboard::Owns();
}

// One code point from UTF-8, strictly (no overlong forms, no surrogates,
// nothing above U+10FFFF); false for a bad sequence, of which one byte is
// taken.
bool DecodeUtf8(const uint8_t* text, size_t bytes, size_t& at, uint32_t& cp)
{
    // The caller guarantees at < bytes.
    const uint8_t lead = text[at];
    int length = 0;
    // The smallest code point that needs this length. C0 AF decodes to 0x2F, below 0x80, and is
    // refused as overlong.
    uint32_t min = 0;
    if (lead < 0x80)
    {
        cp = lead;
        ++at;
        return true;
    }
    if ((lead & 0xE0) == 0xC0)
        length = 2, cp = lead & 0x1F, min = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, cp = lead & 0x0F, min = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, cp = lead & 0x07, min = 0x10000;
    else
    {
        ++at;
        return false;
    }
    // Tested before any continuation byte is read. For E2 82 at the end of the text, 3 > 2 fails;
    // E2 is skipped and 82 then fails by itself, which makes two bad sequences.
    if (at + size_t(length) > bytes)
    {
        ++at;
        return false;
    }
    for (int i = 1; i < length; ++i)
    {
        const uint8_t next = text[at + size_t(i)];
        if ((next & 0xC0) != 0x80)
        {
            // Only the lead is skipped, so the byte that broke the sequence is tried as a lead
            // itself: E2 41 yields one failure and then "A".
            ++at;
            return false;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    {
        ++at;
        return false;
    }
    at += size_t(length);
    return true;
}

// ok turns false at the first bad sequence in either mode. Strict gives up there with an empty
// result; otherwise each failure adds one U+FFFD and decoding goes on.
std::u16string Utf8ToUtf16(const char* text, size_t bytes, bool strict, bool& ok)
{
    std::u16string out;
    ok = true;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    for (size_t at = 0; at < bytes;)
    {
        uint32_t cp = 0;
        if (!DecodeUtf8(p, bytes, at, cp))
        {
            ok = false;
            if (strict)
                return std::u16string();
            cp = 0xFFFD;
        }
        if (cp >= 0x10000)
        {
            // U+1F600 less 0x10000 is 0xF600; its top bits 0x3D give D83D and its low ten bits
            // 0x200 give DE00.
            out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
        else
            out.push_back(char16_t(cp));
    }
    return out;
}

std::string Utf16ToUtf8(const char16_t* text, size_t units)
{
    std::string out;
    for (size_t i = 0; i < units; ++i)
    {
        uint32_t cp = text[i];
        // The bound is tested before the next unit is read, and ++i consumes the low half so that
        // the loop does not see it as a lone surrogate.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00u);
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = 0xFFFD; // a lone surrogate is no character
        if (cp < 0x80)
            out.push_back(char(cp));
        else if (cp < 0x800)
            out.push_back(char(0xC0 | (cp >> 6))), out.push_back(char(0x80 | (cp & 0x3F)));
        else if (cp < 0x10000)
            out.push_back(char(0xE0 | (cp >> 12))), out.push_back(char(0x80 | ((cp >> 6) & 0x3F))),
                out.push_back(char(0x80 | (cp & 0x3F)));
        else
            out.push_back(char(0xF0 | (cp >> 18))), out.push_back(char(0x80 | ((cp >> 12) & 0x3F))),
                out.push_back(char(0x80 | ((cp >> 6) & 0x3F))), out.push_back(char(0x80 | (cp & 0x3F)));
    }
    return out;
}

// The UTF-16 text of a CF_UNICODETEXT block, up to its first zero and never
// past its end (an odd last byte is no unit).
std::u16string TextOfBlock(HGLOBAL memory)
{
    // Held for the whole copy, so another thread can not free the block meanwhile.
    std::lock_guard<std::mutex> lock(gMemoryMutex);
    GlobalBlock* block = FindBlock(memory);
    if (block == nullptr)
        return std::u16string();
    const size_t units = block->bytes.size() / 2;
    std::u16string text;
    for (size_t i = 0; i < units; ++i)
    {
        char16_t unit;
        // Copied bytewise because the buffer holds uint8_t, not char16_t objects.
        std::memcpy(&unit, block->bytes.data() + i * 2, 2);
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return text;
}

HGLOBAL BlockOfText(const std::u16string& text)
{
    // The extra unit is the terminator, already zero from GlobalAlloc: "ab" takes 6 bytes. It also
    // keeps the block from being empty, for which GlobalLock would return null.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (text.size() + 1) * 2);
    if (memory == nullptr)
        return nullptr;
    void* bytes = GlobalLock(memory);
    std::memcpy(bytes, text.data(), text.size() * 2);
    GlobalUnlock(memory);
    return memory;
}
} // namespace

HGLOBAL GlobalAlloc(UINT flags, size_t bytes)
{
    if (bytes > kMaxGlobalBytes)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    (void)flags; // always zeroed; moveable and fixed blocks are alike here
    auto* block = new GlobalBlock;
    block->bytes.assign(bytes, 0);
    std::lock_guard<std::mutex> lock(gMemoryMutex);
    gBlocks[block] = block;
    return block;
}

void* GlobalLock(HGLOBAL memory)
{
    std::lock_guard<std::mutex> lock(gMemoryMutex);
    GlobalBlock* block = FindBlock(memory);
    if (block == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Counted for an empty block too, although its pointer is null.
    ++block->locks;
    // A zero-sized block has nothing to point at, as on Windows.
    return block->bytes.empty() ? nullptr : block->bytes.data();
}

// After two locks the first call returns TRUE and the second FALSE. FALSE thus means either fully
// unlocked or nothing to unlock, and the last error is not set for either.
BOOL GlobalUnlock(HGLOBAL memory)
{
    std::lock_guard<std::mutex> lock(gMemoryMutex);
    GlobalBlock* block = FindBlock(memory);
    if (block == nullptr || block->locks == 0)
        return FALSE;
    --block->locks;
    return block->locks > 0 ? TRUE : FALSE;
}

size_t GlobalSize(HGLOBAL memory)
{
    std::lock_guard<std::mutex> lock(gMemoryMutex);
    GlobalBlock* block = FindBlock(memory);
    // Zero stands for an unknown handle as well as for an empty block.
    return block != nullptr ? block->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL memory)
{
    std::lock_guard<std::mutex> lock(gMemoryMutex);
    auto it = gBlocks.find(memory);
    if (it == gBlocks.end())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return memory;
    }
    delete it->second;
    gBlocks.erase(it);
    return nullptr;
}

BOOL OpenClipboard(HWND)
{
    if (gOpen)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    gOpen = true;
    // Freed at the next open and not in CloseClipboard, so text that was read stays usable after
    // closing.
    FreeReadCopy();
    return TRUE;
}

BOOL CloseClipboard()
{
    if (!gOpen)
    {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    gOpen = false;
    return TRUE;
}

BOOL EmptyClipboard()
{
    if (!gOpen)
    {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    // Every handle the clipboard had taken dies here, including those GetClipboardData returned
    // earlier.
    FreeFormats();
    FreeReadCopy();
    if (IsWindowDisplayOpen())
    {
        UseX();
        // Held with no text: other clients read nothing now.
        X11Clipboard::Own(false, std::string());
    }
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE memory)
{
    if (!gOpen)
    {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    {
        // The scope ends before GlobalFree below, which takes the same mutex. On failure nothing
        // was stored, so the memory remains the caller's.
        std::lock_guard<std::mutex> lock(gMemoryMutex);
        if (FindBlock(memory) == nullptr)
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
    }
    auto it = gFormats.find(format);
    // Setting the same handle again must not free the block that is about to be stored.
    if (it != gFormats.end() && it->second != memory)
        GlobalFree(it->second);
    gFormats[format] = memory;
    if (format == CF_UNICODETEXT && IsWindowDisplayOpen())
    {
        UseX();
        const std::u16string text = TextOfBlock(memory);
        // X clients get a copy of the text as it is now; later writes into the block do not reach
        // them. The result is not checked, and the block stays in gFormats either way.
        X11Clipboard::Own(true, Utf16ToUtf8(text.data(), text.size()));
    }
    return memory;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    if (format == CF_UNICODETEXT && TextIsElsewhere())
    {
        std::string text;
        // Only a real read shows whether the owner has text, so this call can wait as long as
        // Fetch does.
        return X11Clipboard::Fetch(text) ? TRUE : FALSE;
    }
    return gFormats.count(format) != 0 ? TRUE : FALSE;
}

HANDLE GetClipboardData(UINT format)
{
    if (!gOpen)
    {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    if (format == CF_UNICODETEXT && TextIsElsewhere())
    {
        std::string utf8;
        if (!X11Clipboard::Fetch(utf8))
            return nullptr;
        bool ok = true;
        // The previous copy goes only once new text has arrived; a failed fetch leaves it in
        // place.
        FreeReadCopy();
        gReadCopy = BlockOfText(Utf8ToUtf16(utf8.data(), utf8.size(), false, ok));
        return gReadCopy;
    }
    auto it = gFormats.find(format);
    return it != gFormats.end() ? it->second : nullptr;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int bytes, LPWSTR out, int outUnits)
{
    if (codePage != CP_UTF8 || text == nullptr || bytes == 0 || bytes < -1 || outUnits < 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is converted and counted, so "abc" gives 4. With an explicit length
    // no terminator is added.
    const size_t length = bytes == -1 ? std::strlen(text) + 1 : size_t(bytes);
    bool ok = true;
    const std::u16string units = Utf8ToUtf16(text, length, (flags & MB_ERR_INVALID_CHARS) != 0, ok);
    if (!ok && (flags & MB_ERR_INVALID_CHARS))
    {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (outUnits == 0)
        return int(units.size());
    // Nothing is written when the result does not fit; there is no partial output.
    if (out == nullptr || units.size() > size_t(outUnits))
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, units.data(), units.size() * 2);
    return int(units.size());
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR text, int units, char* out, int outBytes, const char*,
                        BOOL* usedDefault)
{
    // Cleared before the arguments are checked and not set to TRUE later: lone surrogates become
    // U+FFFD, and the default character is ignored.
    if (usedDefault != nullptr)
        *usedDefault = FALSE;
    if (codePage != CP_UTF8 || text == nullptr || units == 0 || units < -1 || outBytes < 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t length = 0;
    if (units == -1)
    {
        while (text[length] != 0)
            ++length;
        ++length;
    }
    else
        length = size_t(units);
    const std::string bytes = Utf16ToUtf8(text, length);
    if (outBytes == 0)
        return int(bytes.size());
    if (out == nullptr || bytes.size() > size_t(outBytes))
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, bytes.data(), bytes.size());
    return int(bytes.size());
}

void CloseClipboardConnectionForTests()
{
    // The next Own starts a new connection.
    X11Clipboard::Close();
}
