#pragma once
// IPlayerInput: the input manager as the player loop sees it (the axes, the
// end of a frame, the text-field flag, the input reset and the quit
// request). The shell owns the input manager and installs its
// implementation at start-up; until then a null service reports that there
// is no input manager and does nothing. Main thread only.

class IPlayerInput
{
public:
    virtual ~IPlayerInput() = default;
    // False while no input manager is loaded; the other calls do nothing then.
    virtual bool HasInputManager() const = 0;
    virtual void UpdateAxes() = 0;
    // The per-frame keys, mouse delta and typed text, and the input events.
    virtual void ClearFrameState() = 0;
    virtual bool GetTextFieldInput() const = 0;
    virtual void ResetInputAxes() = 0;
    virtual bool GetQuitRequested() const = 0;
    virtual void SetQuitRequested(bool requested) = 0;
};

// Never null: the null service when none is installed.
IPlayerInput& GetPlayerInput();
// Null puts the null service back.
void SetPlayerInput(IPlayerInput* input);
