#pragma once
// Dialogs made from templates, with their controls, as a model that tests
// drive. The executable registers its dialog templates (its resources);
// a dialog is a window of the class "#32770" and each control a child
// window of its class ("Button", "Static", "ComboBox", "SysTabControl32",
// "SysListView32") that keeps the state its messages set: items and
// selection, check state, image, tabs, columns and rows. Nothing is drawn.
// A modal dialog runs WM_INITDIALOG, then the test's driver (when one is
// set), then, unless it ended, OK as the recorder does. Dialog IDs without a
// template go to the recorder of Win32Dialog.h. Main thread.

#include "Compat/Win32/Win32Dialog.h"
#include "Compat/Win32/Win32Window.h"

#include <string>
#include <vector>

struct DialogControlTemplate
{
    int id;
    const char16_t* className;
    const char16_t* text;
    int x, y, width, height; // dialog units
    DWORD style;
};

struct DialogTemplate
{
    int id;
    const char16_t* caption;
    DWORD style;
    int width, height; // dialog units
    const DialogControlTemplate* controls;
    int controlCount;
};

// The executable's dialog resources; a later one of the same ID replaces
// the earlier.
void RegisterDialogTemplate(const DialogTemplate& dialogTemplate);

constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT BN_CLICKED = 0;
constexpr int NM_DBLCLK = -3;
constexpr int TCN_SELCHANGE = -551;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr LRESULT CB_ERR = -1;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;
constexpr UINT STM_SETIMAGE = 0x0172;
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT TCM_GETITEMCOUNT = 0x1304;
constexpr UINT TCM_INSERTITEMA = 0x1307;
constexpr UINT TCM_GETITEMRECT = 0x130A;
constexpr UINT TCM_GETCURSEL = 0x130B;
constexpr UINT TCM_SETCURSEL = 0x130C;
constexpr UINT TCIF_TEXT = 0x0001;
constexpr UINT TCIF_IMAGE = 0x0002;
constexpr UINT LVM_GETITEMCOUNT = 0x1004;
constexpr UINT LVM_SETITEMCOUNT = 0x102F;
constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = 0x1036;
constexpr UINT LVM_INSERTCOLUMNW = 0x1061;
constexpr UINT LVM_SETITEMTEXTW = 0x1074;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x00000020;
constexpr DWORD LVS_EX_BORDERSELECT = 0x00008000;
constexpr UINT LVCF_FMT = 0x0001;
constexpr UINT LVCF_WIDTH = 0x0002;
constexpr UINT LVCF_TEXT = 0x0004;
constexpr UINT GA_ROOT = 2;
constexpr DWORD QS_ALLINPUT = 0x04FF;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_COPYDELETEORG = 0x0008;

struct NMHDR
{
    HWND hwndFrom;
    UINT_PTR idFrom;
    int code;
};

struct NMITEMACTIVATE
{
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
    UINT uKeyFlags;
};

struct TCITEMA
{
    UINT mask;
    DWORD dwState;
    DWORD dwStateMask;
    char* pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};

struct LVCOLUMNW
{
    UINT mask;
    int fmt;
    int cx;
    LPWSTR pszText;
    int cchTextMax;
    int iSubItem;
};

struct LVITEMW
{
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    LPWSTR pszText;
    int cchTextMax;
};

struct BITMAP
{
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};

inline LPCSTR MAKEINTRESOURCEA_ID(int id)
{
    return reinterpret_cast<LPCSTR>(uintptr_t(uint16_t(id)));
}
inline WPARAM MAKEWPARAM(WORD low, WORD high)
{
    return WPARAM(uint32_t(low) | (uint32_t(high) << 16));
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure, LPARAM param);
// Modeless; null when there is no template of that ID (or a test refuses it).
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure, LPARAM param);
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC procedure, LPARAM param);
HWND GetDlgItem(HWND dialog, int id);
LRESULT SendDlgItemMessageA(HWND dialog, int item, UINT message, WPARAM wParam, LPARAM lParam);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
// Disabled windows are noted only; the previous state (TRUE: was disabled).
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
HWND GetAncestor(HWND window, UINT flags);
// Nothing here moves the focus between controls: never consumed.
BOOL IsDialogMessageW(HWND dialog, MSG* message);
// No handles here: waits until a message is posted or the time is up.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD mask);
// LR_LOADFROMFILE of a Windows bitmap file only; null when it is missing or
// no bitmap.
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags);
HANDLE CopyImage(HANDLE image, UINT type, int width, int height, UINT flags);
int GetObjectA(HANDLE object, int size, void* out);
// Dialog units to pixels with the dialog font's base units.
BOOL MapDialogRect(HWND dialog, RECT* rect);

// ---- The model, for tests ----
// Called for every dialog made from a template, once it is initialised:
// modal ones before the recorder's OK, modeless ones before they are
// returned.
typedef void (*DialogDriver)(HWND dialog, int templateId, void* context);
void SetDialogDriverForTests(DialogDriver driver, void* context);
// Creation of that template fails (0: none fails).
void SetRefusedDialogForTests(int templateId);
// The template ID of a dialog window, -1 for any other window.
int GetDialogTemplateIdForTests(HWND dialog);
std::vector<std::string> GetComboItemsForTests(HWND dialog, int id);
int GetComboSelectionForTests(HWND dialog, int id);
// Selects, then tells the dialog (CBN_SELCHANGE).
bool SelectComboItemForTests(HWND dialog, int id, int index);
// Toggles an auto check box, then tells the dialog (BN_CLICKED).
bool ClickButtonForTests(HWND dialog, int id);
std::string GetListItemTextForTests(HWND dialog, int id, int row, int column);
int GetListRowCountForTests(HWND dialog, int id);
std::vector<std::string> GetListColumnsForTests(HWND dialog, int id);
// NM_DBLCLK of the list to its parent, with the row and column.
LRESULT DoubleClickListItemForTests(HWND dialog, int id, int row, int column);
// Selects the tab, then tells the parent (TCN_SELCHANGE).
LRESULT SelectTabForTests(HWND dialog, int id, int index);
std::string GetWindowTextForTests(HWND window);
HANDLE GetStaticImageForTests(HWND dialog, int id);
