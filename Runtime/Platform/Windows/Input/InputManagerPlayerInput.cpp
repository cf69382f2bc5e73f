#include "Runtime/Platform/Windows/Input/InputManagerPlayerInput.h"

#include "Runtime/Platform/Windows/Input/InputEvent.h"
#include "Runtime/Platform/Windows/Input/InputManager.h"
#include "Runtime/Platform/Windows/Input/RawInputBackend.h"
#include "Runtime/Player/Services/IPlayerInput.h"

namespace
{
// Each call reaches the manager of slot 1 when it is loaded.
class InputManagerPlayerInput : public IPlayerInput
{
public:
    bool HasInputManager() const override { return GetInputManagerPtr() != nullptr; }
    void UpdateAxes() override
    {
        if (InputManager* manager = GetInputManagerPtr())
            manager->UpdateAxes();
    }
    void ClearFrameState() override
    {
        if (InputManager* manager = GetInputManagerPtr())
            manager->ClearFrameState();
        // Events never outlive their frame, consumed or not.
        GetInputEventQueue().Clear();
    }
    bool GetTextFieldInput() const override
    {
        const InputManager* manager = GetInputManagerPtr();
        return manager != nullptr && manager->GetTextFieldInput();
    }
    // The back-end drops what it queued too, so input made during a pause
    // or before a scene load never arrives.
    void ResetInputAxes() override { ::ResetInputAxes(); }
    bool GetQuitRequested() const override
    {
        const InputManager* manager = GetInputManagerPtr();
        return manager != nullptr && manager->GetQuitRequested();
    }
    void SetQuitRequested(bool requested) override
    {
        if (InputManager* manager = GetInputManagerPtr())
            manager->SetQuitRequested(requested);
    }
};

InputManagerPlayerInput gInputManagerPlayerInput;
} // namespace

void InstallInputManagerPlayerInput()
{
    SetPlayerInput(&gInputManagerPlayerInput);
}

void RemoveInputManagerPlayerInput()
{
    if (&GetPlayerInput() == &gInputManagerPlayerInput)
        SetPlayerInput(nullptr);
}
