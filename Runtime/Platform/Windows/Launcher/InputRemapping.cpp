#include "Runtime/Platform/Windows/Launcher/InputRemapping.h"

#include "Runtime/Core/Utilities/TextEncoding.h"
#include "Runtime/Platform/Windows/Input/InputAxis.h"
#include "Runtime/Platform/Windows/Input/InputManager.h"
#include "Runtime/Platform/Windows/Input/KeyCodes.h"
#include "Runtime/Platform/Windows/Input/RawInputBackend.h"
#include "Runtime/Platform/Windows/Launcher/ScreenSelector.h"
#include "Runtime/Platform/Windows/WinUtils.h"
#include "Runtime/Player/Services/IPlayerPrefs.h"

#include <cmath>
#include <cstdlib>

namespace
{
const char* const kKeyPrefixes[4] = {"__Input Key Pos", "__Input Key Neg", "__Input Key Alt Pos",
                                     "__Input Key Alt Neg"};
const char kJoystickNumberPrefix[] = "__Input Joystick Number ";
const char kJoystickAxisPrefix[] = "__Input Joystick Axis ";
constexpr int kEscapeKey = 27;
constexpr int kLeftMouseKey = 323;

int32_t* KeyOf(InputAxis& axis, int which)
{
    switch (which)
    {
    case 0:
        return &axis.positiveButton;
    case 1:
        return &axis.negativeButton;
    case 2:
        return &axis.altPositiveButton;
    default:
        return &axis.altNegativeButton;
    }
}

bool HasRows(const InputAxis& axis)
{
    return axis.type == InputAxis::kKeyOrMouseButton || axis.type == InputAxis::kJoystickAxis;
}

bool IsDecimalNumber(const QueltStr& text)
{
    if (text.empty())
        return false;
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

QueltStr JoystickText(int joystick, int axis)
{
    return "Joystick " + QueltStr(std::to_string(joystick).c_str()) + " axis " + QueltStr(std::to_string(axis).c_str());
}

void SetCell(HWND list, int row, int column, const QueltStr& text)
{
    std::u16string wide;
    ConvertUTF8ToUTF16Array(text, wide);
    wide.push_back(0);
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = wide.data();
    SendMessageW(list, LVM_SETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
}

std::vector<std::vector<float>> JoystickSnapshot(const InputManager& input)
{
    std::vector<std::vector<float>> table(size_t(InputManager::kJoystickRowCount),
                                          std::vector<float>(size_t(InputManager::kJoystickAxisCount), 0.0f));
    for (int row = 0; row < InputManager::kJoystickRowCount; ++row)
        for (int axis = 0; axis < InputManager::kJoystickAxisCount; ++axis)
            table[size_t(row)][size_t(axis)] = input.GetJoystickAxis(row, axis);
    return table;
}
} // namespace

INT_PTR InputPromptDialogProc(HWND window, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_INITDIALOG)
        return FALSE;
    SetDlgItemTextW(window, kControlPrompt, reinterpret_cast<LPCWSTR>(lParam));
    return TRUE;
}

int CountInputRows()
{
    int rows = 0;
    for (const InputAxis& axis : GetInputManager().GetAxes())
        if (HasRows(axis))
            rows += axis.negativeButton != 0 ? 2 : 1;
    return rows;
}

InputAxis* GetInputRowAxis(int row, bool& negativeSide)
{
    negativeSide = false;
    if (row < 0)
        return nullptr;
    for (InputAxis& axis : GetInputManager().GetAxes())
    {
        if (!HasRows(axis))
            continue;
        if (row == 0)
            return &axis;
        if (axis.negativeButton != 0 && row == 1)
        {
            negativeSide = true;
            return &axis;
        }
        row -= axis.negativeButton != 0 ? 2 : 1;
    }
    return nullptr;
}

QueltStr GetKeyDisplayName(int code)
{
    switch (code)
    {
    case 323:
        return "Left Mouse";
    case 324:
        return "Right Mouse";
    case 325:
        return "Middle Mouse";
    default:
    {
        const char* name = KeyCodeToString(code);
        return name != nullptr ? QueltStr(name) : QueltStr();
    }
    }
}

void FillInputList(HWND page)
{
    HWND list = GetDlgItem(page, kControlBindings);
    if (list == nullptr)
        return;
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LPARAM(LVS_EX_FULLROWSELECT | LVS_EX_BORDERSELECT));
    RECT client = {};
    GetClientRect(list, &client);
    const int width = int(client.right - client.left - 20) / 3;
    const char16_t* titles[] = {u"Control", u"Primary", u"Secondary"};
    for (int i = 0; i < 3; ++i)
    {
        LVCOLUMNW column = {};
        column.mask = LVCF_WIDTH | LVCF_TEXT;
        column.cx = width;
        column.pszText = const_cast<char16_t*>(titles[i]);
        SendMessageW(list, LVM_INSERTCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&column));
    }
    const int rows = CountInputRows();
    SendMessageW(list, LVM_SETITEMCOUNT, WPARAM(rows), 0);
    for (int row = 0; row < rows; ++row)
    {
        bool negative = false;
        const InputAxis* axis = GetInputRowAxis(row, negative);
        SetCell(list, row, 0, axis->GetDescriptiveName(negative));
        if (axis->type == InputAxis::kKeyOrMouseButton)
        {
            SetCell(list, row, 1, GetKeyDisplayName(negative ? axis->negativeButton : axis->positiveButton));
            SetCell(list, row, 2, GetKeyDisplayName(negative ? axis->altNegativeButton : axis->altPositiveButton));
        }
        else
        {
            SetCell(list, row, 1, JoystickText(axis->joyNum, axis->axis));
            SetCell(list, row, 2, "");
        }
    }
}

void LoadInputBindings()
{
    for (InputAxis& axis : GetInputManager().GetAxes())
    {
        if (axis.type == InputAxis::kKeyOrMouseButton)
        {
            for (int which = 0; which < 4; ++which)
            {
                const int code = StringToKeyCode(PlayerPrefs::GetString(kKeyPrefixes[which] + axis.GetName()));
                if (code != 0)
                    *KeyOf(axis, which) = code;
            }
        }
        else if (axis.type == InputAxis::kJoystickAxis)
        {
            const QueltStr number = PlayerPrefs::GetString(kJoystickNumberPrefix + axis.GetName());
            if (IsDecimalNumber(number))
                axis.joyNum = std::atoi(number.c_str());
            const QueltStr index = PlayerPrefs::GetString(kJoystickAxisPrefix + axis.GetName());
            if (IsDecimalNumber(index))
                axis.axis = std::atoi(index.c_str());
        }
    }
}

bool FindMovedJoystickAxis(const std::vector<std::vector<float>>& baseline,
                           const std::vector<std::vector<float>>& current, int& joystick, int& axis)
{
    float best = 0.0f;
    bool found = false;
    // Row 0 is all joysticks together: skipped. The first of equal moves wins.
    for (size_t row = 1; row < current.size() && row < baseline.size(); ++row)
        for (size_t i = 0; i < current[row].size() && i < baseline[row].size(); ++i)
        {
            const float moved = std::fabs(current[row][i] - baseline[row][i]);
            if (moved > 0.3f && moved > best)
            {
                best = moved;
                joystick = int(row);
                axis = int(i);
                found = true;
            }
        }
    return found;
}

bool CaptureInputBinding(HWND window, int row, int& key, int& joystick, int& axis)
{
    key = joystick = axis = -1;
    bool negative = false;
    const InputAxis* target = GetInputRowAxis(row, negative);
    if (target == nullptr)
        return false;
    const bool joystickAxis = target->type == InputAxis::kJoystickAxis;
    const QueltStr prompt =
        joystickAxis ? "Move the joystick axis for:\r\n" + target->GetDescriptiveName(negative) + " or press escape"
                     : "Press a button or key for:\r\n" + target->GetDescriptiveName(negative);
    std::u16string wide;
    ConvertUTF8ToUTF16Array(prompt, wide);
    wide.push_back(0);

    HWND launcher = GetAncestor(window, GA_ROOT);
    HWND dialog = CreateDialogParamW(GetAppInstanceHandle(), MAKEINTRESOURCEW(kDialogInputPrompt), launcher,
                                     &InputPromptDialogProc, reinterpret_cast<LPARAM>(wide.data()));
    if (dialog == nullptr)
        return false;
    ShowWindow(dialog, SW_SHOWNORMAL);
    RetargetInput(dialog);
    ActivateInput();
    EnableWindow(launcher, FALSE);

    InputManager& input = GetInputManager();
    std::vector<std::vector<float>> baseline;
    bool result = false;
    for (bool first = true;; first = false)
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            if (!IsDialogMessageW(dialog, &message))
            {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            bool handled = false;
            ProcessInputMessage(message.hwnd, message.message, message.wParam, message.lParam, handled);
        }
        InputPreFrame();
        if (first)
            baseline = JoystickSnapshot(input);
        else if (joystickAxis)
        {
            if (FindMovedJoystickAxis(baseline, JoystickSnapshot(input), joystick, axis))
            {
                result = true;
                break;
            }
            if (input.GetKeyDown(kEscapeKey) || input.GetKeyDown(kLeftMouseKey))
                break;
        }
        else
        {
            int code = 0;
            if (input.GetFirstKeyDownThisFrame(code))
            {
                key = code;
                break;
            }
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    EnableWindow(launcher, TRUE);
    DeactivateInput();
    RetargetInput(launcher);
    DestroyWindow(dialog);
    return result;
}

void EditInputBinding(HWND window, HWND list, int row, bool secondaryColumn)
{
    bool negative = false;
    InputAxis* axis = GetInputRowAxis(row, negative);
    if (axis == nullptr || !HasRows(*axis))
        return;
    const bool joystickAxis = axis->type == InputAxis::kJoystickAxis;
    if (joystickAxis && secondaryColumn)
        return;
    int key = -1, joystick = -1, index = -1;
    const bool moved = CaptureInputBinding(window, row, key, joystick, index);
    if (joystickAxis)
    {
        if (!moved)
            return;
        axis->joyNum = joystick;
        axis->axis = index;
        SetCell(list, row, 1, JoystickText(joystick, index));
        PlayerPrefs::SetString(kJoystickNumberPrefix + axis->GetName(), std::to_string(joystick).c_str());
        PlayerPrefs::SetString(kJoystickAxisPrefix + axis->GetName(), std::to_string(index).c_str());
        return;
    }
    // A capture that got no key (its prompt could not be made) keeps the
    // binding as it was.
    if (key < 0)
        return;
    *KeyOf(*axis, (secondaryColumn ? 2 : 0) + (negative ? 1 : 0)) = key;
    SetCell(list, row, secondaryColumn ? 2 : 1, GetKeyDisplayName(key));
    for (int which = 0; which < 4; ++which)
    {
        const char* name = KeyCodeToString(*KeyOf(*axis, which));
        PlayerPrefs::SetString(kKeyPrefixes[which] + axis->GetName(), name != nullptr ? name : "");
    }
}
