#pragma once
// InputManager: the engine's platform-independent input state and the owner
// of the game's virtual axes. Its only stored content is the axis list in
// "globalgamemanagers"; the rest is the live input of the current frame,
// written by the input back-end (keys, mouse, joysticks, typed text) and read
// by scripts, the GUI and the player loop. Each frame UpdateAxes moves the
// axes; ClearFrameState ends the frame. Reached through GetInputManager
// (manager-context slot 1). Main thread only; nothing is locked.

#include "Runtime/Core/Containers/dynamic_bitset.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Platform/Windows/Input/InputAxis.h"
#include "Runtime/Platform/Windows/Input/KeyCodes.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <cstdint>
#include <type_traits>
#include <vector>

class InputManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(InputManager, GlobalGameManager, ClassID(InputManager), "InputManager")
public:
    static constexpr int kJoystickRowCount = 12; // row 0 all joysticks combined, rows 1..11 one each
    static constexpr int kJoystickAxisCount = 28;

    InputManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~InputManager() override;

    // Class start-up: the key-name map, and the load operations' input reset
    // until the input back-end installs its own. Clean-up undoes both.
    static void InitializeClass();
    static void CleanupClass();

    // Clears all live input, as ResetInputAxes.
    void CheckConsistency() override;
    // The default axes in place of the stored ones.
    void Reset() override;

    void AddDefaultAxes();
    // Appends "Submit", "Submit" and "Cancel" after whatever the list holds.
    void AddSubmitAndCancelAxes();
    std::vector<InputAxis>& GetAxes() { return m_Axes; }
    const std::vector<InputAxis>& GetAxes() const { return m_Axes; }

    // Callers pass codes below kKeyCodeCount.
    void SetKeyState(int code, bool down);
    // Held or pressed this frame; pressed this frame; released this frame.
    // Codes outside the code space answer false.
    bool GetKey(int code) const
    {
        return IsKeyCode(code) && (m_KeyHeld.test(size_t(code)) || m_KeyDownThisFrame.test(size_t(code)));
    }
    bool GetKeyDown(int code) const { return IsKeyCode(code) && m_KeyDownThisFrame.test(size_t(code)); }
    bool GetKeyUp(int code) const { return IsKeyCode(code) && m_KeyUpThisFrame.test(size_t(code)); }
    bool GetAnyKey() const { return m_KeyHeld.any() || m_KeyDownThisFrame.any(); }
    bool GetAnyKeyThisFrame() const { return m_KeyDownThisFrame.any(); }
    // The lowest code pressed this frame, the any-joystick buttons skipped.
    bool GetFirstKeyDownThisFrame(int& code) const;

    // Rows outside 0..11 and axes outside the row are ignored (read as 0).
    void SetJoystickAxis(int row, int axis, float value);
    float GetJoystickAxis(int row, int axis) const;

    // The frame's axis update with the time manager's delta time (0 when
    // there is none), or with the given one.
    void UpdateAxes();
    void UpdateAxes(float deltaTime);
    // End of frame: the per-frame key sets, the mouse delta and typed text.
    void ClearFrameState();
    // Every axis value, key set, joystick value and the mouse delta to 0.
    void ResetInputAxes();

    // Queries by name over every axis of that name.
    float GetAxis(const char* name) const;
    float GetAxisRaw(const char* name) const;
    bool GetButton(const char* name) const;
    bool GetButtonDown(const char* name) const;
    bool GetButtonUp(const char* name) const;

    // x, y movement, then scroll x, scroll y.
    float GetMouseDelta(int component) const { return m_MouseDelta[component & 3]; }
    void SetMouseDelta(float x, float y, float scrollX, float scrollY);
    float GetMousePosition(int component) const { return m_MousePosition[component & 1]; }
    void SetMousePosition(float x, float y);
    QueltStr& GetInputString() { return m_InputString; }
    QueltStr& GetCompositionString() { return m_CompositionString; }
    float GetCompositionCursorPos(int component) const { return m_CompositionCursorPos[component & 1]; }
    void SetCompositionCursorPos(float x, float y);

    bool GetTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool value) { m_TextFieldInput = value; }
    bool GetEatKeyPressOnTextFieldFocus() const { return m_EatKeyPressOnTextFieldFocus; }
    void SetEatKeyPressOnTextFieldFocus(bool value) { m_EatKeyPressOnTextFieldFocus = value; }
    int32_t GetIMECompositionMode() const { return m_IMECompositionMode; }
    void SetIMECompositionMode(int32_t mode) { m_IMECompositionMode = mode; }
    bool GetIMEIsSelected() const { return m_IMEIsSelected; }
    void SetIMEIsSelected(bool value) { m_IMEIsSelected = value; }
    bool GetQuitRequested() const { return m_QuitRequested; }
    void SetQuitRequested(bool value) { m_QuitRequested = value; }
    bool GetSimulateMouseWithTouches() const { return m_SimulateMouseWithTouches; }
    void SetSimulateMouseWithTouches(bool value) { m_SimulateMouseWithTouches = value; }

    const dynamic_bitset& GetKeyHeld() const { return m_KeyHeld; }
    const dynamic_bitset& GetKeyDownThisFrame() const { return m_KeyDownThisFrame; }
    const dynamic_bitset& GetKeyUpThisFrame() const { return m_KeyUpThisFrame; }

    // The live state in the native byte order, for cluster synchronisation.
    // The reader takes a frame only when it is whole: 570-bit key sets,
    // 12 joystick rows of 28 values and counts its bytes can hold; any
    // other frame is logged and leaves the state as it was.
    void VirtualTransferState(StreamedBinaryRead<false>& transfer);
    void VirtualTransferState(StreamedBinaryWrite<false>& transfer);

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    static bool IsKeyCode(int code) { return unsigned(code) < unsigned(kKeyCodeCount); }
    template <class Test> bool AnyMatchingAxis(const char* name, bool keyAxesOnly, Test test) const;
    template <class Value> float StrongestMatchingValue(const char* name, Value value) const;

    std::vector<InputAxis> m_Axes;
    dynamic_bitset m_KeyHeld;
    dynamic_bitset m_KeyDownThisFrame;
    dynamic_bitset m_KeyUpThisFrame;
    float m_MouseDelta[4];
    float m_MousePosition[2];
    std::vector<std::vector<float>> m_JoystickAxes;
    QueltStr m_InputString;
    QueltStr m_CompositionString;
    float m_CompositionCursorPos[2];
    bool m_TextFieldInput;
    bool m_EatKeyPressOnTextFieldFocus;
    int32_t m_IMECompositionMode;
    bool m_IMEIsSelected;
    // Carried only by the live state; nothing reads or writes them.
    int32_t m_StateReserved[2];
    bool m_QuitRequested;
    bool m_SimulateMouseWithTouches;
};

// The manager of context slot 1.
InputManager& GetInputManager();
// Null before the global managers are loaded.
InputManager* GetInputManagerPtr();

template <class TransferFunction> void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (std::is_same<TransferFunction, RemapPPtrTransfer>::value)
    {
        for (InputAxis& axis : m_Axes)
            axis.Transfer(transfer);
        return;
    }
    else
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Axes, "m_Axes", kSettingFieldFlag);
        // Data from before the Submit and Cancel axes gains them.
        if (transfer.IsReadingBackwardsCompatible() && transfer.IsVersionSmallerOrEqual(1))
            AddSubmitAndCancelAxes();
    }
}
