/*
 * Models template dialogs in memory, with each window's state kept in maps keyed by its handle.
 * MakeTemplateDialog creates the windows and fills the maps, messages then read or change that
 * state through DialogWindowProc and ControlProc, and WM_DESTROY removes it. The dialog calls
 * reach a control by ID through GetDlgItem, which looks only in the dialog's own table. The test
 * helpers that act for a user change the control's state first and then send the notification, so
 * the dialog procedure already sees the new state. The bitmap calls near the end carry sizes only,
 * not the pixels of a source image.
 */
#include "Compat/Win32/Win32Controls.h"

#include "Compat/Win32/Win32ControlsInternal.h"
#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32GdiInternal.h"
#include "Runtime/Core/Utilities/TextEncoding.h"

#include <chrono>
#include <cstring>
#include <cstdio>
#include <map>
#include <set>
#include <thread>

namespace
{
// The low four bits of a button's style are its type: 0x50010003 & 0x0F gives 3, an auto check
// box, whatever the higher style bits are.
constexpr DWORD kButtonTypeMask = 0x0F;
constexpr DWORD kAutoCheckBox = 0x03;

// One record serves all control classes. ControlProc does not look at className, so a message acts
// on its fields whichever class the window has. Text is held as UTF-8.
struct ControlState
{
    int id = 0;
    std::u16string className;
    bool autoCheck = false;
    std::vector<std::string> items;
    // Index into items, or -1 when nothing is selected.
    int selection = -1;
    UINT check = BST_UNCHECKED;
    HANDLE image = nullptr;
    std::vector<std::string> tabs;
    int tab = -1;
    DWORD listStyle = 0;
    std::vector<std::string> columns;
    // LVM_SETITEMCOUNT sets the number of rows. Each row grows only as far as the highest column
    // written to it, so rows may differ in length.
    std::vector<std::vector<std::string>> rows;
};

// Ending a dialog only sets ended and result here; the window and this record last until
// WM_DESTROY.
struct DialogState
{
    int templateId = 0;
    DLGPROC procedure = nullptr;
    bool ended = false;
    INT_PTR result = 0;
    // Controls by ID. Those with ID -1 are left out, and of two with the same ID the one created
    // later is found.
    std::map<int, HWND> controls;
};

// The template structs are copied in, but their captions, texts and control arrays are still the
// registrant's memory and must outlive every dialog made from them.
std::map<int, DialogTemplate> gDialogTemplates;
std::map<HWND, DialogState> gTemplateDialogs;
std::map<HWND, ControlState> gDialogControls;
// Holds the disabled windows only; a window that is absent counts as enabled. Both window
// procedures remove their window at WM_DESTROY, so a reused handle does not start out disabled.
std::set<HWND> gDisabledWindows;
DialogDriver gDialogDriver = nullptr;
void* gDialogDriverContext = nullptr;
int gRefusedDialog = 0;
bool gDialogClassesRegistered = false;
// Text arguments of the control messages in flight are UTF-8 (the ANSI
// calls) rather than UTF-16.
bool gAnsiControlMessage = false;

// Counts UTF-16 units up to the terminating zero, then converts that length. Null gives an empty
// string.
std::string ControlTextUtf8(const char16_t* text)
{
    if (text == nullptr)
        return std::string();
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    QueltStr out;
    ConvertUTF16StringToUTF8(text, length, out);
    return std::string(out.c_str(), out.size());
}

// Reads the text by the flag that SendDlgItemMessageA sets, since CB_ADDSTRING has the same number
// for both encodings. Messages whose number already fixes the encoding do not come through here.
std::string ControlTextArgument(LPARAM lParam)
{
    if (lParam == 0)
        return std::string();
    return gAnsiControlMessage ? std::string(reinterpret_cast<const char*>(lParam))
                               : ControlTextUtf8(reinterpret_cast<const char16_t*>(lParam));
}

// A resource name below 0x10000 is an integer ID rather than a pointer: the value 101 gives 101,
// while the address of a real string gives -1.
int DialogTemplateId(LPCWSTR name)
{
    return uintptr_t(name) < 0x10000 ? int(uintptr_t(name)) : -1;
}

// Passes messages to the dialog procedure first and to DefWindowProcW when it returns 0.
// WM_COMMAND and WM_NOTIFY stop here even with 0, so their sender gets the procedure's own result.
// While the window is being created no procedure is set yet, and everything takes the default
// path.
LRESULT DialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto it = gTemplateDialogs.find(window);
    DLGPROC procedure = it != gTemplateDialogs.end() ? it->second.procedure : nullptr;
    if (message == WM_DESTROY)
    {
        // The procedure gets WM_DESTROY while the state and the controls table still exist, so it
        // can still look up its controls. The erase goes by key, not by the iterator found
        // earlier, because the procedure may have changed the map.
        if (procedure != nullptr)
            procedure(window, message, wParam, lParam);
        gTemplateDialogs.erase(window);
        gDisabledWindows.erase(window);
        return 0;
    }
    if (procedure != nullptr && message != WM_CLOSE)
    {
        const INT_PTR handled = procedure(window, message, wParam, lParam);
        if (handled != 0 || message == WM_COMMAND || message == WM_NOTIFY)
            return handled;
    }
    if (message == WM_CLOSE && procedure != nullptr)
    {
        // The close box is Cancel, as for a dialog.
        procedure(window, WM_COMMAND, WPARAM(IDCANCEL), 0);
        // Nothing is destroyed here: whether the dialog ends is up to the procedure's handling of
        // IDCANCEL.
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Stores what a message sets and answers queries from it. A window without a record gets default
// handling, which covers the messages sent during creation, because the record is added only after
// CreateWindowExW returns.
LRESULT ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto it = gDialogControls.find(window);
    if (it == gDialogControls.end())
        return DefWindowProcW(window, message, wParam, lParam);
    ControlState& c = it->second;
    switch (message)
    {
    case WM_DESTROY:
        // This ends the life of c, so the case must return without touching it again.
        gDialogControls.erase(it);
        gDisabledWindows.erase(window);
        return 0;
    case CB_ADDSTRING:
        c.items.push_back(ControlTextArgument(lParam));
        // The result is the new item's index: the fourth string added returns 3.
        return LRESULT(c.items.size() - 1);
    case CB_RESETCONTENT:
        c.items.clear();
        c.selection = -1;
        return 0;
    case CB_GETCOUNT:
        return LRESULT(c.items.size());
    case CB_SETCURSEL:
        // An index outside the list clears the selection and fails.
        c.selection = int(wParam) >= 0 && size_t(wParam) < c.items.size() ? int(wParam) : -1;
        // Passing -1 to clear the selection also returns CB_ERR, so the result does not tell a
        // wanted clear from a bad index.
        return c.selection == -1 ? CB_ERR : c.selection;
    case CB_GETCURSEL:
        return c.selection;
    case BM_GETCHECK:
        return c.check;
    case BM_SETCHECK:
        c.check = UINT(wParam);
        return 0;
    case STM_SETIMAGE:
    {
        // The previous image goes back to the sender; neither image is freed here.
        HANDLE previous = c.image;
        c.image = reinterpret_cast<HANDLE>(lParam);
        return reinterpret_cast<LRESULT>(previous);
    }
    case TCM_INSERTITEMA:
    {
        const TCITEMA* item = reinterpret_cast<const TCITEMA*>(lParam);
        // An index past the end appends: with two tabs, a wParam of 9 inserts at 2, and 2 is
        // returned.
        const size_t at = size_t(wParam) < c.tabs.size() ? size_t(wParam) : c.tabs.size();
        c.tabs.insert(c.tabs.begin() + long(at), item && item->pszText ? item->pszText : "");
        return LRESULT(at);
    }
    case TCM_GETITEMCOUNT:
        return LRESULT(c.tabs.size());
    case TCM_SETCURSEL:
    {
        const int previous = c.tab;
        // An index outside the tabs leaves the selection as it was; the previous index is returned
        // either way. No notification is sent, unlike in SelectTabForTests.
        if (size_t(wParam) < c.tabs.size())
            c.tab = int(wParam);
        return previous;
    }
    case TCM_GETCURSEL:
        return c.tab;
    case TCM_GETITEMRECT:
    {
        // Tabs of 60 x 20 pixels in a row along the top.
        RECT* rect = reinterpret_cast<RECT*>(lParam);
        // For a valid index the rectangle follows from the position alone: tab 2 spans x from 122
        // to 182 and y from 2 to 22.
        if (rect == nullptr || size_t(wParam) >= c.tabs.size())
            return FALSE;
        *rect = {LONG(2 + 60 * int(wParam)), 2, LONG(62 + 60 * int(wParam)), 22};
        return TRUE;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE:
    {
        const DWORD previous = c.listStyle;
        // wParam is the mask of bits to replace, and 0 means all of them. With 0x20 set, mask
        // 0x8000 and value 0x8000 give 0x8020; mask 0 with the same value gives 0x8000.
        c.listStyle = (c.listStyle & ~DWORD(wParam ? wParam : ~0u)) | DWORD(lParam);
        return previous;
    }
    case LVM_INSERTCOLUMNW:
    {
        const LVCOLUMNW* column = reinterpret_cast<const LVCOLUMNW*>(lParam);
        const size_t at = size_t(wParam) < c.columns.size() ? size_t(wParam) : c.columns.size();
        c.columns.insert(c.columns.begin() + long(at), column ? ControlTextUtf8(column->pszText) : std::string());
        return LRESULT(at);
    }
    case LVM_SETITEMCOUNT:
        // Growing keeps the existing rows and adds empty ones; shrinking drops rows from the end
        // together with their text.
        c.rows.resize(size_t(wParam));
        return TRUE;
    case LVM_GETITEMCOUNT:
        return LRESULT(c.rows.size());
    case LVM_SETITEMTEXTW:
    {
        const LVITEMW* item = reinterpret_cast<const LVITEMW*>(lParam);
        // The row comes from wParam, not from iItem, and must already exist through
        // LVM_SETITEMCOUNT. The limit of 63 bounds how far one message can grow a row.
        if (item == nullptr || size_t(wParam) >= c.rows.size() || item->iSubItem < 0 || item->iSubItem > 63)
            return FALSE;
        std::vector<std::string>& row = c.rows[size_t(wParam)];
        // Writing column 2 of an empty row makes it three cells long, with cells 0 and 1 empty.
        if (row.size() <= size_t(item->iSubItem))
            row.resize(size_t(item->iSubItem) + 1);
        row[size_t(item->iSubItem)] = ControlTextUtf8(item->pszText);
        return TRUE;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Runs at the first dialog and does nothing after that. All control classes share ControlProc, so
// supporting another class starts with adding its name to this list.
void RegisterDialogClasses()
{
    if (gDialogClassesRegistered)
        return;
    gDialogClassesRegistered = true;
    WNDCLASSW dialogClass = {};
    dialogClass.lpfnWndProc = &DialogWindowProc;
    dialogClass.lpszClassName = u"#32770";
    RegisterClassW(&dialogClass);
    for (const char16_t* name : {u"Button", u"Static", u"ComboBox", u"SysTabControl32", u"SysListView32"})
    {
        WNDCLASSW controlClass = {};
        controlClass.lpfnWndProc = &ControlProc;
        controlClass.lpszClassName = name;
        RegisterClassW(&controlClass);
    }
}

// The dialog font's base units (8-point "MS Shell Dlg"): 6 x 13 pixels
// for 4 x 8 dialog units.
int DialogUnitsToX(int units)
{
    // Integer division drops the fraction: 50 units give 75 pixels, 7 give 10.
    return units * 6 / 4;
}
int DialogUnitsToY(int units)
{
    // 14 units give 182 / 8, which is 22 pixels.
    return units * 13 / 8;
}

// Creates the dialog window and its controls but sends no WM_INITDIALOG; both callers do that
// afterwards. An unknown or refused template or a null procedure fails with
// ERROR_INVALID_PARAMETER before any window exists.
HWND MakeTemplateDialog(int templateId, HWND owner, DLGPROC procedure)
{
    auto found = gDialogTemplates.find(templateId);
    if (found == gDialogTemplates.end() || templateId == gRefusedDialog || procedure == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    RegisterDialogClasses();
    const DialogTemplate& t = found->second;
    // A child page lives in its owner; a pop-up is a window of its own.
    const bool child = (t.style & WS_CHILD) != 0;
    HWND dialog = CreateWindowExW(0, u"#32770", t.caption, t.style, 0, 0, DialogUnitsToX(t.width),
                                  DialogUnitsToY(t.height), child ? owner : nullptr, nullptr, nullptr, nullptr);
    if (dialog == nullptr)
        return nullptr;
    // The reference stays valid while the controls are created, because inserting into a std::map
    // does not move its entries.
    DialogState& state = gTemplateDialogs[dialog];
    state.templateId = templateId;
    for (int i = 0; i < t.controlCount; ++i)
    {
        const DialogControlTemplate& c = t.controls[i];
        HWND control = CreateWindowExW(0, c.className, c.text ? c.text : u"", WS_CHILD | WS_VISIBLE | c.style,
                                       DialogUnitsToX(c.x), DialogUnitsToY(c.y), DialogUnitsToX(c.width),
                                       DialogUnitsToY(c.height), dialog, nullptr, nullptr, nullptr);
        // A control that cannot be created is skipped, and the dialog still opens; GetDlgItem then
        // returns null for its ID.
        if (control == nullptr)
            continue;
        ControlState& cs = gDialogControls[control];
        cs.id = c.id;
        cs.className = c.className;
        cs.autoCheck = cs.className == u"Button" && (c.style & kButtonTypeMask) == kAutoCheckBox;
        // -1 is the ID of controls that nobody looks up, such as plain labels; several may share
        // it.
        if (c.id != -1)
            state.controls[c.id] = control;
    }
    // The procedure is set last: WM_INITDIALOG is its first message.
    state.procedure = procedure;
    return dialog;
}

void DriveDialog(HWND dialog, int templateId)
{
    if (gDialogDriver != nullptr)
        gDialogDriver(dialog, templateId, gDialogDriverContext);
}

// Returns a pointer into gDialogControls that is valid only until the control is destroyed, so
// callers must not use it after a message that could close the dialog. handle is written even when
// the result is null.
ControlState* FindControl(HWND dialog, int id, HWND* handle = nullptr)
{
    HWND control = GetDlgItem(dialog, id);
    if (handle != nullptr)
        *handle = control;
    auto it = gDialogControls.find(control);
    return it == gDialogControls.end() ? nullptr : &it->second;
}
} // namespace

void RegisterDialogTemplate(const DialogTemplate& dialogTemplate)
{
    gDialogTemplates[dialogTemplate.id] = dialogTemplate;
}

bool IsTemplateDialog(HWND dialog)
{
    return gTemplateDialogs.count(dialog) != 0;
}

// Only marks the dialog as ended. For a modal one DialogBoxParamA then picks up the result and
// destroys the window; a modeless one stays open until its owner destroys it.
bool EndTemplateDialog(HWND dialog, INT_PTR result)
{
    auto it = gTemplateDialogs.find(dialog);
    if (it == gTemplateDialogs.end())
        return false;
    it->second.ended = true;
    it->second.result = result;
    return true;
}

// Runs a modal dialog from start to end without a message loop. IDs with no template go on to
// DialogBoxParamW, whereas a refused template is still registered and therefore returns -1 here.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure, LPARAM param)
{
    const int id = DialogTemplateId(reinterpret_cast<LPCWSTR>(templateName));
    if (gDialogTemplates.find(id) == gDialogTemplates.end())
        return DialogBoxParamW(instance, reinterpret_cast<LPCWSTR>(templateName), owner, procedure, param);
    HWND dialog = MakeTemplateDialog(id, owner, procedure);
    if (dialog == nullptr)
        return -1;
    std::fprintf(stderr, "[dialog %d] shown\n", id);
    procedure(dialog, WM_INITDIALOG, 0, param);
    // WM_INITDIALOG may already end the dialog, in which case the driver is not called. The same
    // test after the driver decides whether OK is still needed.
    if (!gTemplateDialogs[dialog].ended)
        DriveDialog(dialog, id);
    if (!gTemplateDialogs[dialog].ended)
    {
        std::fprintf(stderr, "[dialog %d] OK\n", id);
        procedure(dialog, WM_COMMAND, WPARAM(IDOK), 0);
    }
    const DialogState& state = gTemplateDialogs[dialog];
    // A procedure that does not end the dialog on OK still yields IDOK. The result is copied
    // before DestroyWindow because the state it comes from is erased at WM_DESTROY.
    const INT_PTR result = state.ended ? state.result : IDOK;
    DestroyWindow(dialog);
    return result;
}

// Initialises the dialog and runs the driver, then hands the open window to the caller, who must
// destroy it. No OK is sent, and ended is not looked at.
HWND CreateDialogParamW(HINSTANCE, LPCWSTR templateName, HWND owner, DLGPROC procedure, LPARAM param)
{
    const int id = DialogTemplateId(templateName);
    HWND dialog = MakeTemplateDialog(id, owner, procedure);
    if (dialog == nullptr)
        return nullptr;
    procedure(dialog, WM_INITDIALOG, 0, param);
    DriveDialog(dialog, id);
    return dialog;
}

// The cast is enough because the name is used only as an integer ID; its characters are never
// read.
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure, LPARAM param)
{
    return CreateDialogParamW(instance, reinterpret_cast<LPCWSTR>(templateName), owner, procedure, param);
}

// A window that is no template dialog sets ERROR_INVALID_WINDOW_HANDLE. An unknown ID in a real
// dialog returns null and leaves the last error alone.
HWND GetDlgItem(HWND dialog, int id)
{
    auto it = gTemplateDialogs.find(dialog);
    if (it == gTemplateDialogs.end())
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto control = it->second.controls.find(id);
    return control == it->second.controls.end() ? nullptr : control->second;
}

LRESULT SendDlgItemMessageA(HWND dialog, int item, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND control = GetDlgItem(dialog, item);
    if (control == nullptr)
        return 0;
    // The old value is saved and restored, not just cleared, so that an ANSI call made while
    // another is being handled does not switch the outer one to UTF-16.
    const bool wasAnsi = gAnsiControlMessage;
    gAnsiControlMessage = true;
    const LRESULT result = SendMessageW(control, message, wParam, lParam);
    gAnsiControlMessage = wasAnsi;
    return result;
}

// Returns 0 for a missing control, which is also a valid answer to many messages, such as index 0.
LRESULT SendTemplateDialogItemMessageW(HWND dialog, int item, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND control = GetDlgItem(dialog, item);
    return control != nullptr ? SendMessageW(control, message, wParam, lParam) : 0;
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    ControlState* c = FindControl(dialog, id);
    return c != nullptr ? c->check : BST_UNCHECKED;
}

// Stores the state without telling the dialog; only ClickButtonForTests sends BN_CLICKED.
BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    ControlState* c = FindControl(dialog, id);
    if (c == nullptr)
        return FALSE;
    c->check = check;
    return TRUE;
}

// Disabling requires a live window, so dead handles do not enter the set; enabling simply removes
// the handle, if present.
BOOL EnableWindow(HWND window, BOOL enable)
{
    const bool wasDisabled = gDisabledWindows.count(window) != 0;
    if (enable)
        gDisabledWindows.erase(window);
    else if (IsWindow(window))
        gDisabledWindows.insert(window);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window)
{
    return IsWindow(window) && gDisabledWindows.count(window) == 0 ? TRUE : FALSE;
}

// Supports GA_ROOT only and climbs through GetParent until there is none. A window without a
// parent is its own root.
HWND GetAncestor(HWND window, UINT flags)
{
    if (!IsWindow(window) || flags != GA_ROOT)
        return nullptr;
    for (HWND parent = GetParent(window); parent != nullptr; parent = GetParent(window))
        window = parent;
    return window;
}

BOOL IsDialogMessageW(HWND, MSG*)
{
    return FALSE;
}

// Polls about once a millisecond. The queue is checked before the clock, so a timeout of 0 still
// finds a waiting message.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE*, BOOL, DWORD milliseconds, DWORD)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;)
    {
        MSG message;
        // The message stays in the queue for the caller to fetch. The result is one past the
        // indexes of the handles: with two handles, WAIT_OBJECT_0 + 2.
        if (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE))
            return WAIT_OBJECT_0 + count;
        if (std::chrono::steady_clock::now() >= until)
            return WAIT_TIMEOUT;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Takes only the dimensions from the file. The result is a zero-filled 32-bit bitmap of that size,
// and the requested width and height are ignored.
HANDLE LoadImageA(HINSTANCE, LPCSTR name, UINT type, int, int, UINT flags)
{
    if (name == nullptr || type != IMAGE_BITMAP || !(flags & LR_LOADFROMFILE))
        return nullptr;
    FILE* file = std::fopen(name, "rb");
    if (file == nullptr)
        return nullptr;
    // The file and information headers: "BM", then the width and height.
    uint8_t header[26] = {};
    // 26 bytes reach just past the height: a 14-byte file header, the 4-byte size of the next
    // header, then width at 18 and height at 22. A shorter file is refused.
    const bool read = std::fread(header, 1, sizeof(header), file) == sizeof(header);
    std::fclose(file);
    if (!read || header[0] != 'B' || header[1] != 'M')
        return nullptr;
    int32_t width = 0, height = 0;
    std::memcpy(&width, header + 18, 4);
    std::memcpy(&height, header + 22, 4);
    // A negative height marks a top-down file, so -32 becomes 32. INT32_MIN has no positive
    // counterpart and must be refused before the negation.
    if (height == INT32_MIN)
        return nullptr;
    return CreateSizedBitmap(width, height < 0 ? -height : height);
}

// Makes a new zero-filled bitmap; no pixels are copied. A width or height of 0 or less keeps that
// side: a 32 x 32 source with 16 and 0 gives 16 x 32.
HANDLE CopyImage(HANDLE image, UINT type, int width, int height, UINT flags)
{
    int w = 0, h = 0;
    if (type != IMAGE_BITMAP || !GetBitmapSize(image, w, h))
        return nullptr;
    HANDLE copy = CreateSizedBitmap(width > 0 ? width : w, height > 0 ? height : h);
    // The original is deleted only once the copy exists, so a failed call leaves the caller's
    // bitmap usable.
    if (copy != nullptr && (flags & LR_COPYDELETEORG))
        DeleteObject(image);
    return copy;
}

int GetObjectA(HANDLE object, int size, void* out)
{
    int w = 0, h = 0;
    // Returns 0 and writes nothing unless the handle is a known bitmap and the buffer holds a
    // whole BITMAP.
    if (!GetBitmapSize(object, w, h) || out == nullptr || size < int(sizeof(BITMAP)))
        return 0;
    BITMAP bitmap = {};
    bitmap.bmWidth = w;
    bitmap.bmHeight = h;
    bitmap.bmWidthBytes = w * 4;
    bitmap.bmPlanes = 1;
    bitmap.bmBitsPixel = 32;
    std::memcpy(out, &bitmap, sizeof(bitmap));
    return int(sizeof(BITMAP));
}

// Converts in place, each edge by itself: a rectangle of 0, 0, 50, 14 becomes 0, 0, 75, 22.
BOOL MapDialogRect(HWND, RECT* rect)
{
    if (rect == nullptr)
        return FALSE;
    rect->left = DialogUnitsToX(rect->left);
    rect->right = DialogUnitsToX(rect->right);
    rect->top = DialogUnitsToY(rect->top);
    rect->bottom = DialogUnitsToY(rect->bottom);
    return TRUE;
}

// A null driver switches driving off. Only the context pointer is kept, and it is handed to each
// driver call unchanged.
void SetDialogDriverForTests(DialogDriver driver, void* context)
{
    gDialogDriver = driver;
    gDialogDriverContext = context;
}

void SetRefusedDialogForTests(int templateId)
{
    gRefusedDialog = templateId;
}

int GetDialogTemplateIdForTests(HWND dialog)
{
    auto it = gTemplateDialogs.find(dialog);
    return it == gTemplateDialogs.end() ? -1 : it->second.templateId;
}

std::vector<std::string> GetComboItemsForTests(HWND dialog, int id)
{
    ControlState* c = FindControl(dialog, id);
    return c != nullptr ? c->items : std::vector<std::string>();
}

int GetComboSelectionForTests(HWND dialog, int id)
{
    ControlState* c = FindControl(dialog, id);
    return c != nullptr ? c->selection : -1;
}

// Selects as a user would. CB_SETCURSEL changes the same field but sends no notification.
bool SelectComboItemForTests(HWND dialog, int id, int index)
{
    HWND control = nullptr;
    ControlState* c = FindControl(dialog, id, &control);
    if (c == nullptr || index < 0 || size_t(index) >= c->items.size())
        return false;
    c->selection = index;
    // The low word is the control ID and the high word the code: ID 5 with CBN_SELCHANGE gives
    // 0x00010005.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(WORD(id), WORD(CBN_SELCHANGE)), reinterpret_cast<LPARAM>(control));
    return true;
}

// A disabled button cannot be clicked, and then neither its check state changes nor a message is
// sent.
bool ClickButtonForTests(HWND dialog, int id)
{
    HWND control = nullptr;
    ControlState* c = FindControl(dialog, id, &control);
    if (c == nullptr || gDisabledWindows.count(control) != 0)
        return false;
    // Any state other than BST_CHECKED turns into BST_CHECKED. Buttons of other types keep their
    // state and only notify.
    if (c->autoCheck)
        c->check = c->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(WORD(id), WORD(BN_CLICKED)), reinterpret_cast<LPARAM>(control));
    return true;
}

// An empty string can mean a missing control, a bad index, a cell never written or a cell that is
// really empty.
std::string GetListItemTextForTests(HWND dialog, int id, int row, int column)
{
    ControlState* c = FindControl(dialog, id);
    if (c == nullptr || row < 0 || size_t(row) >= c->rows.size() || column < 0 ||
        size_t(column) >= c->rows[size_t(row)].size())
        return std::string();
    return c->rows[size_t(row)][size_t(column)];
}

// -1 means there is no such control; an empty list gives 0.
int GetListRowCountForTests(HWND dialog, int id)
{
    ControlState* c = FindControl(dialog, id);
    return c != nullptr ? int(c->rows.size()) : -1;
}

std::vector<std::string> GetListColumnsForTests(HWND dialog, int id)
{
    ControlState* c = FindControl(dialog, id);
    return c != nullptr ? c->columns : std::vector<std::string>();
}

// Row and column are passed on unchecked, so a test can also send a double click that hits no
// item, with row -1. The notice is on the stack, which is enough because SendMessageW returns only
// after it was handled.
LRESULT DoubleClickListItemForTests(HWND dialog, int id, int row, int column)
{
    HWND control = nullptr;
    if (FindControl(dialog, id, &control) == nullptr)
        return 0;
    NMITEMACTIVATE notice = {};
    notice.hdr.hwndFrom = control;
    notice.hdr.idFrom = UINT_PTR(id);
    notice.hdr.code = NM_DBLCLK;
    notice.iItem = row;
    notice.iSubItem = column;
    return SendMessageW(dialog, WM_NOTIFY, WPARAM(id), reinterpret_cast<LPARAM>(&notice));
}

// A bad index changes nothing and returns 0, which is also what a procedure may answer to the
// notification.
LRESULT SelectTabForTests(HWND dialog, int id, int index)
{
    HWND control = nullptr;
    ControlState* c = FindControl(dialog, id, &control);
    if (c == nullptr || index < 0 || size_t(index) >= c->tabs.size())
        return 0;
    c->tab = index;
    NMHDR notice = {control, UINT_PTR(id), TCN_SELCHANGE};
    return SendMessageW(dialog, WM_NOTIFY, WPARAM(id), reinterpret_cast<LPARAM>(&notice));
}

std::string GetWindowTextForTests(HWND window)
{
    // Zeroed first, so it reads as an empty string if nothing is written to it.
    char buffer[1024] = {};
    GetWindowTitleUtf8(window, buffer, sizeof(buffer));
    return buffer;
}

HANDLE GetStaticImageForTests(HWND dialog, int id)
{
    ControlState* c = FindControl(dialog, id);
    return c != nullptr ? c->image : nullptr;
}
