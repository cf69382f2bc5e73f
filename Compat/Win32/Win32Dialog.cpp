/*
 * Answers message boxes and simple dialogs without showing a window: the text goes to stderr and
 * OK is the reply. DialogBoxParamW keeps an entry in gDialogs while it runs the dialog procedure,
 * and EndDialog and the item calls find that entry by handle, after first asking whether the
 * handle is a template dialog, which is handled elsewhere. With recording on, the same text is
 * also collected for GetDialogRecording.
 */
#include "Compat/Win32/Win32Dialog.h"

#include "Compat/Win32/Win32Controls.h"
#include "Compat/Win32/Win32ControlsInternal.h"
#include "Compat/Win32/Win32Error.h"
#include "Runtime/Core/Utilities/TextEncoding.h"

#include <cstdarg>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
struct Dialog
{
    HWND handle;
    int id;
    bool ended;
    INT_PTR result;
};
std::vector<Dialog> gDialogs; // open dialogs, innermost last
uint32_t gNextDialog = 1;
bool gRecording = false;
std::string gRecorded;

void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char* format, ...)
{
    char buffer[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    std::fputs(buffer, stderr);
    std::fflush(stderr);
    if (gRecording)
        gRecorded += buffer;
}

// The pointer goes stale as soon as a dialog opens or closes, since gDialogs may then move or drop
// its entries.
Dialog* FindDialog(HWND handle)
{
    for (Dialog& dialog : gDialogs)
        if (dialog.handle == handle)
            return &dialog;
    return nullptr;
}

int ResourceId(LPCWSTR name)
{
    // A resource number travels in place of a string pointer when the value is below 0x10000: 101
    // stays 101, a real string gives -1.
    return uintptr_t(name) < 0x10000 ? int(uintptr_t(name)) : -1;
}
} // namespace

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT)
{
    Record("[message box \"%s\"] %s\n[message box \"%s\"] OK\n", caption ? caption : "", text ? text : "",
           caption ? caption : "");
    return IDOK;
}

namespace
{
// Text beyond 2048 units is dropped. At that limit 4 * 2048 = 8192 bytes fit MessageBoxW's 8193
// with one left for the terminator; a buffer too small for the worst case gets an empty string.
size_t WideToUtf8OnStack(LPCWSTR text, char* out, size_t capacity)
{
    size_t units = 0;
    while (text != nullptr && text[units] != 0 && units < 2048)
        ++units;
    // 4 bytes a unit at most: the caller's buffer holds 8 KiB and more.
    size_t bytes = 0;
    if (units != 0 && capacity > 4 * units)
        ConvertUTF16ToUTF8Buffer(text, units, out, &bytes);
    out[bytes] = '\0';
    return bytes;
}

// Adds no terminator, so length alone tells where the text ends. What doesn't fit is cut: with
// capacity 10 and length 7, a text of 5 adds 3 bytes.
void AppendText(char* out, size_t capacity, size_t& length, const char* text)
{
    const size_t n = std::strlen(text);
    const size_t copied = length + n < capacity ? n : capacity - length;
    std::memcpy(out + length, text, copied);
    length += copied;
}
} // namespace

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT)
{
    char textUtf8[4 * 2048 + 1];
    char captionUtf8[4 * 2048 + 1];
    WideToUtf8OnStack(text, textUtf8, sizeof(textUtf8));
    WideToUtf8OnStack(caption, captionUtf8, sizeof(captionUtf8));
    char line[3 * sizeof(textUtf8)];
    size_t length = 0;
    const char* parts[] = {"[message box \"",   captionUtf8, "\"] ",    textUtf8,
                           "\n[message box \"", captionUtf8, "\"] OK\n"};
    for (const char* part : parts)
        AppendText(line, sizeof(line), length, part);
    // write may take part of the line or be interrupted by a signal, so the loop goes on from
    // done; on another error the rest is given up and the answer is still OK.
    for (size_t done = 0; done < length;)
    {
        const ssize_t n = write(2, line + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    if (gRecording)
        gRecorded.append(line, length);
    return IDOK;
}

INT_PTR DialogBoxParamW(HINSTANCE, LPCWSTR templateName, HWND, DLGPROC procedure, LPARAM param)
{
    if (procedure == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // Dialog handles live apart from windows: the high half marks them.
    const HWND handle = reinterpret_cast<HWND>(uintptr_t((uint64_t(0xffffffffu) << 32) | gNextDialog++));
    const int id = ResourceId(templateName);
    // Entered before the first message, so that the procedure can already set item texts or end
    // the dialog during WM_INITDIALOG.
    gDialogs.push_back({handle, id, false, 0});
    Record("[dialog %d] shown\n", id);
    procedure(handle, WM_INITDIALOG, 0, param);
    // Looked up again after each call, because the procedure may open a dialog of its own and the
    // vector may move. EndDialog(handle, 7) during WM_INITDIALOG skips the OK, and 7 is returned.
    if (!FindDialog(handle)->ended)
    {
        Record("[dialog %d] OK\n", id);
        procedure(handle, WM_COMMAND, WPARAM(IDOK), 0);
    }
    Dialog* dialog = FindDialog(handle);
    // A procedure that does not end its dialog on OK is closed here.
    const INT_PTR result = dialog->ended ? dialog->result : IDOK;
    gDialogs.pop_back();
    return result;
}

BOOL EndDialog(HWND handle, INT_PTR result)
{
    if (EndTemplateDialog(handle, result))
        return TRUE;
    Dialog* dialog = FindDialog(handle);
    if (dialog == nullptr)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Just marks the entry: DialogBoxParamW, further up the stack, reads the result and removes
    // it.
    dialog->ended = true;
    dialog->result = result;
    return TRUE;
}

BOOL SetDlgItemTextA(HWND handle, int item, LPCSTR text)
{
    if (IsTemplateDialog(handle))
    {
        std::u16string wide;
        ConvertUTF8ToUTF16Array(QueltStr(text ? text : ""), wide);
        HWND control = GetDlgItem(handle, item);
        return control != nullptr ? SetWindowTextW(control, wide.c_str()) : FALSE;
    }
    Dialog* dialog = FindDialog(handle);
    if (dialog == nullptr)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Record("[dialog %d] item %d: %s\n", dialog->id, item, text ? text : "");
    return TRUE;
}

BOOL SetDlgItemTextW(HWND handle, int item, LPCWSTR text)
{
    QueltStr utf8;
    if (text)
    {
        size_t length = 0;
        while (text[length])
            ++length;
        ConvertUTF16StringToUTF8(text, length, utf8);
    }
    return SetDlgItemTextA(handle, item, utf8.c_str());
}

// Dialogs listed in gDialogs have no controls, so the message goes nowhere and the answer is 0;
// the last error is set just for an unknown handle.
LRESULT SendDlgItemMessageW(HWND handle, int item, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (IsTemplateDialog(handle))
        return SendTemplateDialogItemMessageW(handle, item, message, wParam, lParam);
    if (FindDialog(handle) == nullptr)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
}

HICON LoadIconW(HINSTANCE, LPCWSTR name)
{
    return const_cast<char16_t*>(name);
}

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name)
{
    // Nothing is loaded: the name itself is the handle, so the same resource number gives the same
    // cursor each time.
    return const_cast<char16_t*>(name);
}

// Switching in either direction empties the recording, so read it before turning recording off.
void SetDialogRecording(bool enabled)
{
    gRecording = enabled;
    gRecorded.clear();
}

const char* GetDialogRecording()
{
    return gRecorded.c_str();
}
