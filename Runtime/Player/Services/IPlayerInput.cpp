#include "Runtime/Player/Services/IPlayerInput.h"

namespace
{
class NullPlayerInput : public IPlayerInput
{
public:
    bool HasInputManager() const override { return false; }
    void UpdateAxes() override {}
    void ClearFrameState() override {}
    bool GetTextFieldInput() const override { return false; }
    void ResetInputAxes() override {}
    bool GetQuitRequested() const override { return false; }
    void SetQuitRequested(bool) override {}
};

NullPlayerInput gNullPlayerInput;
IPlayerInput* gPlayerInput = nullptr;
} // namespace

IPlayerInput& GetPlayerInput()
{
    return gPlayerInput != nullptr ? *gPlayerInput : gNullPlayerInput;
}

void SetPlayerInput(IPlayerInput* input)
{
    gPlayerInput = input;
}
