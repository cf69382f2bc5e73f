/*
 * Answers the script bindings' input queries by forwarding them to the input manager or to free
 * platform functions for key names, mouse presence, touches and joysticks. One file-scope object
 * does the forwarding and holds no input state of its own. Installing registers its address with
 * the bindings, and removing unregisters it, so script calls reach this code only between the two.
 */
#include "Runtime/Platform/Windows/Input/InputScriptSource.h"

#include "Runtime/Platform/Windows/Input/InputManager.h"
#include "Runtime/Platform/Windows/Input/KeyCodes.h"
#include "Runtime/Platform/Windows/Input/RawInputBackend.h"
#include "Runtime/Platform/Windows/Input/TouchTracker.h"
#include "Runtime/ScriptBindings/InputBindings.h"

#include <cstring>

// GetTouch copies the record byte for byte, which relies on this. Only the size is checked here:
// reordering fields of equal size in one struct would still compile and hand scripts swapped
// values.
static_assert(sizeof(Touch) == sizeof(ScriptTouch), "the platform's touch record is the scripts' one");

namespace
{
// Before the global managers load there is no input manager: every key is
// up and every axis 0.
class InputManagerScriptSource final : public ScriptInputSource
{
public:
    // The null test comes first and && stops there, so the call through the pointer never runs
    // without a manager.
    bool GetKey(int code) const override { return Manager() && Manager()->GetKey(code); }
    bool GetKeyDown(int code) const override { return Manager() && Manager()->GetKeyDown(code); }
    bool GetKeyUp(int code) const override { return Manager() && Manager()->GetKeyUp(code); }
    bool GetAnyKey() const override { return Manager() && Manager()->GetAnyKey(); }
    bool GetAnyKeyDown() const override { return Manager() && Manager()->GetAnyKeyThisFrame(); }
    // Needs no manager, so key names can be looked up even before one exists.
    int StringToKey(const char* name) const override { return StringToKeyCode(name); }
    float GetAxis(const char* name) const override { return Manager() ? Manager()->GetAxis(name) : 0.0f; }
    float GetAxisRaw(const char* name) const override { return Manager() ? Manager()->GetAxisRaw(name) : 0.0f; }
    bool GetButton(const char* name) const override { return Manager() && Manager()->GetButton(name); }
    bool GetButtonDown(const char* name) const override { return Manager() && Manager()->GetButtonDown(name); }
    bool GetButtonUp(const char* name) const override { return Manager() && Manager()->GetButtonUp(name); }
    // The leading :: is required: inside the class the bare name finds this method, which would
    // call itself without end.
    void ResetInputAxes() override { ::ResetInputAxes(); }
    Vector2f GetMousePosition() const override
    {
        const InputManager* m = Manager();
        return m ? Vector2f(m->GetMousePosition(0), m->GetMousePosition(1)) : Vector2f();
    }
    Vector2f GetMouseScrollDelta() const override
    {
        const InputManager* m = Manager();
        // Components 2 and 3 of the mouse delta supply the scroll's x and y.
        return m ? Vector2f(m->GetMouseDelta(2), m->GetMouseDelta(3)) : Vector2f();
    }
    // Mouse presence alone decides the answer; keyboard and touch are not consulted.
    bool HasPlatformInput() const override { return IsMousePresent(); }
    bool GetSimulateMouseWithTouches() const override { return Manager() && Manager()->GetSimulateMouseWithTouches(); }
    void SetSimulateMouseWithTouches(bool value) override
    {
        // Without a manager the value is dropped, not kept for later, so the getter goes on
        // returning false.
        if (InputManager* m = Manager())
            m->SetSimulateMouseWithTouches(value);
    }
    bool GetEatKeyPressOnTextFieldFocus() const override
    {
        return Manager() && Manager()->GetEatKeyPressOnTextFieldFocus();
    }
    void SetEatKeyPressOnTextFieldFocus(bool value) override
    {
        if (InputManager* m = Manager())
            m->SetEatKeyPressOnTextFieldFocus(value);
    }
    int32_t GetIMECompositionMode() const override { return Manager() ? Manager()->GetIMECompositionMode() : 0; }
    void SetIMECompositionMode(int32_t mode) override
    {
        if (InputManager* m = Manager())
            m->SetIMECompositionMode(mode);
    }
    bool GetIMEIsSelected() const override { return Manager() && Manager()->GetIMEIsSelected(); }
    Vector2f GetCompositionCursorPos() const override
    {
        const InputManager* m = Manager();
        return m ? Vector2f(m->GetCompositionCursorPos(0), m->GetCompositionCursorPos(1)) : Vector2f();
    }
    void SetCompositionCursorPos(const Vector2f& position) override
    {
        if (InputManager* m = Manager())
            m->SetCompositionCursorPos(position.x, position.y);
    }
    QueltStr GetInputString() const override { return Manager() ? Manager()->GetInputString() : QueltStr(); }
    QueltStr GetCompositionString() const override
    {
        return Manager() ? Manager()->GetCompositionString() : QueltStr();
    }
    int GetTouchCount() const override { return ::GetTouchCount(); }
    bool GetTouch(int index, ScriptTouch& out) const override
    {
        Touch touch;
        // On failure out is left unwritten, so callers must check the result before reading it.
        if (!::GetTouch(index, touch))
            return false;
        std::memcpy(&out, &touch, sizeof(out));
        return true;
    }
    bool IsMultiTouchEnabled() const override { return ::IsMultiTouchEnabled(); }
    void SetMultiTouchEnabled(bool enabled) override { ::SetMultiTouchEnabled(enabled); }
    void GetJoystickNames(std::vector<QueltStr>& names) const override { ::GetJoystickNames(names); }

private:
    // Fetched anew on each call and never cached, so a manager that appears or goes away is
    // noticed at the next query.
    static InputManager* Manager() { return GetInputManagerPtr(); }
};

InputManagerScriptSource gSource;
} // namespace

void InstallInputScriptSource()
{
    SetScriptInputSource(&gSource);
}

void RemoveInputScriptSource()
{
    // Clears the slot only while it still holds this object; if another source was set after
    // installation, that one stays registered.
    if (GetScriptInputSource() == &gSource)
        SetScriptInputSource(nullptr);
}
