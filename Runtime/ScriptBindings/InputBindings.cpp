/*
 * Answers the scripts' input queries by forwarding them to one installed ScriptInputSource, and
 * the sensor queries with constants. Key queries by code, by name and by mouse button all end in
 * TestKey, which checks the code before it looks at the source, so a bad code raises whether or
 * not a source is installed. The other input calls test gSource themselves and fall back to zero,
 * false or empty text. Managed strings are copied to UTF-8 on the way in, and results leave as
 * integers, managed objects or through out pointers.
 */
#include "Runtime/ScriptBindings/InputBindings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/BindingConventions.h"

#include <cstdio>

namespace
{
// Not owned. Each call reads it afresh, so a newly installed source takes effect with the next
// query.
ScriptInputSource* gSource = nullptr;

// Unsigned, like kLastMouseButton, so that one comparison rejects both ends of the range: -1
// converts to 4294967295 and is above 569.
constexpr unsigned kLastKeyCode = 569;
// Mouse buttons 0 to 6 become key codes 323 to 329.
constexpr int kMouseButtonKeyCode = 323;
constexpr unsigned kLastMouseButton = 6;

// Selects which of the source's three key queries TestKey makes.
enum class KeySet
{
    HeldOrDown,
    Down,
    Up,
};

// Code 0 is no key; other codes outside 1..569 are a script's mistake.
bool TestKey(int code, KeySet set)
{
    // Tested first so that code 0 answers false quietly, with or without a source.
    if (code == 0)
        return false;
    if (unsigned(code) > kLastKeyCode)
        Scripting::RaiseArgumentException("Invalid KeyCode enum.");
    // Comes after the range check: without a source, code 97 is simply up while code 570 still
    // raises.
    if (gSource == nullptr)
        return false;
    switch (set)
    {
    case KeySet::HeldOrDown:
        return gSource->GetKey(code);
    case KeySet::Down:
        return gSource->GetKeyDown(code);
    case KeySet::Up:
        return gSource->GetKeyUp(code);
    }
    return false;
}

// Turns the name into a code through the source's table and goes on as a query by code. A name
// that gives code 0 raises here, so the quiet false that TestKey gives for code 0 is never reached
// from a name.
bool TestNamedKey(ScriptingStringPtr name, KeySet set)
{
    // The name's copy is freed before anything raises: a raise runs no
    // destructor. Only an unknown name is copied onto the stack.
    char unknown[kRaiseMessageSize];
    unknown[0] = '\0';
    int code = 0;
    {
        const QueltStr text = ScriptBindings::Utf8(name);
        // Without a source there is no name table, so every name counts as unknown and raises,
        // unlike a valid numeric code.
        code = gSource != nullptr ? gSource->StringToKey(text.c_str()) : 0;
        // A name longer than the buffer is cut to fit and still ends in a terminator.
        if (code == 0)
            snprintf(unknown, sizeof(unknown), "%s", text.c_str());
    }
    if (code == 0)
        Scripting::RaiseArgumentException("Input Key named: %s is unknown", unknown);
    return TestKey(code, set);
}

// Has its own range check because button 7 would become 330, a valid key code, and would read some
// other key. Button 2 is read as code 325.
bool TestMouseButton(int button, KeySet set)
{
    if (unsigned(button) > kLastMouseButton)
        Scripting::RaiseArgumentException("Invalid mouse button index.");
    return TestKey(kMouseButtonKeyCode + button, set);
}

// Passes the length along instead of having it found from the terminator.
ScriptingStringPtr NewText(const QueltStr& text)
{
    return Scripting::NewManagedStringFromBuffer(text.c_str(), text.size());
}

// One zero-filled compass record, made on first use.
struct CompassRecord
{
    float magneticHeading;
    float trueHeading;
    float headingAccuracy;
    Vector3f rawVector;
    double timestamp;
};

// The record is constant, so the compass getters can share it and the instance they are called on
// makes no difference.
const CompassRecord& Compass()
{
    static const CompassRecord record{};
    return record;
}
} // namespace

// Replaces the source installed before without destroying it; null takes it out.
void SetScriptInputSource(ScriptInputSource* source)
{
    gSource = source;
}

ScriptInputSource* GetScriptInputSource()
{
    return gSource;
}

namespace InputICalls
{
using ScriptBindings::Boolean;

int GetKeyInt(int key)
{
    return Boolean(TestKey(key, KeySet::HeldOrDown));
}

int GetKeyDownInt(int key)
{
    return Boolean(TestKey(key, KeySet::Down));
}

int GetKeyUpInt(int key)
{
    return Boolean(TestKey(key, KeySet::Up));
}

int GetKeyString(ScriptingStringPtr name)
{
    return Boolean(TestNamedKey(name, KeySet::HeldOrDown));
}

int GetKeyDownString(ScriptingStringPtr name)
{
    return Boolean(TestNamedKey(name, KeySet::Down));
}

int GetKeyUpString(ScriptingStringPtr name)
{
    return Boolean(TestNamedKey(name, KeySet::Up));
}

int GetMouseButton(int button)
{
    return Boolean(TestMouseButton(button, KeySet::HeldOrDown));
}

int GetMouseButtonDown(int button)
{
    return Boolean(TestMouseButton(button, KeySet::Down));
}

int GetMouseButtonUp(int button)
{
    return Boolean(TestMouseButton(button, KeySet::Up));
}

// The UTF-8 copy is a temporary that lives until the end of the full expression, so its c_str()
// stays valid during the call. Unlike an unknown key name, a missing source gives 0 and no
// exception.
float GetAxis(ScriptingStringPtr axisName)
{
    return gSource ? gSource->GetAxis(ScriptBindings::Utf8(axisName).c_str()) : 0.0f;
}

float GetAxisRaw(ScriptingStringPtr axisName)
{
    return gSource ? gSource->GetAxisRaw(ScriptBindings::Utf8(axisName).c_str()) : 0.0f;
}

int GetButton(ScriptingStringPtr buttonName)
{
    // The && stops at a null source, so the name is not even converted then.
    return Boolean(gSource && gSource->GetButton(ScriptBindings::Utf8(buttonName).c_str()));
}

int GetButtonDown(ScriptingStringPtr buttonName)
{
    return Boolean(gSource && gSource->GetButtonDown(ScriptBindings::Utf8(buttonName).c_str()));
}

int GetButtonUp(ScriptingStringPtr buttonName)
{
    return Boolean(gSource && gSource->GetButtonUp(ScriptBindings::Utf8(buttonName).c_str()));
}

int get_anyKey()
{
    return Boolean(gSource && gSource->GetAnyKey());
}

int get_anyKeyDown()
{
    return Boolean(gSource && gSource->GetAnyKeyDown());
}

void ResetInputAxes()
{
    if (gSource)
        gSource->ResetInputAxes();
}

// Scripts take the position as three components; z is always 0.
void INTERNAL_get_mousePosition(Vector3f* out)
{
    const Vector2f position = gSource ? gSource->GetMousePosition() : Vector2f();
    ScriptBindings::WriteOut(out, Vector3f(position.x, position.y, 0.0f));
}

void INTERNAL_get_mouseScrollDelta(Vector2f* out)
{
    ScriptBindings::WriteOut(out, gSource ? gSource->GetMouseScrollDelta() : Vector2f());
}

// An installed source is not enough: it must also report a platform back-end.
int get_mousePresent()
{
    return Boolean(gSource && gSource->HasPlatformInput());
}

int get_simulateMouseWithTouches()
{
    return Boolean(gSource && gSource->GetSimulateMouseWithTouches());
}

void set_simulateMouseWithTouches(int value)
{
    if (gSource)
        gSource->SetSimulateMouseWithTouches(value != 0);
}

int get_eatKeyPressOnTextFieldFocus()
{
    return Boolean(gSource && gSource->GetEatKeyPressOnTextFieldFocus());
}

void set_eatKeyPressOnTextFieldFocus(int value)
{
    if (gSource)
        gSource->SetEatKeyPressOnTextFieldFocus(value != 0);
}

int get_imeCompositionMode()
{
    return gSource ? gSource->GetIMECompositionMode() : 0;
}

void set_imeCompositionMode(int mode)
{
    if (gSource)
        gSource->SetIMECompositionMode(mode);
}

int get_imeIsSelected()
{
    return Boolean(gSource && gSource->GetIMEIsSelected());
}

void INTERNAL_get_compositionCursorPos(Vector2f* out)
{
    ScriptBindings::WriteOut(out, gSource ? gSource->GetCompositionCursorPos() : Vector2f());
}

// The pointer is read only when there is a source to receive the value.
void INTERNAL_set_compositionCursorPos(const Vector2f* value)
{
    if (gSource)
        gSource->SetCompositionCursorPos(*value);
}

ScriptingStringPtr get_inputString()
{
    return NewText(gSource ? gSource->GetInputString() : QueltStr());
}

ScriptingStringPtr get_compositionString()
{
    return NewText(gSource ? gSource->GetCompositionString() : QueltStr());
}

int get_touchCount()
{
    return gSource ? gSource->GetTouchCount() : 0;
}

// The bounds check also covers a missing source: the count is then 0, every index raises, and the
// dereference below is never reached. The record is filled locally first, so out is not written
// when the source refuses the touch.
void GetTouch(int index, ScriptTouch* out)
{
    if (index < 0 || index >= get_touchCount())
        Scripting::RaiseArgumentException("Index out of bounds.");
    ScriptTouch touch;
    if (!gSource->GetTouch(index, touch))
        Scripting::RaiseQueltException("Internal error.");
    ScriptBindings::WriteOut(out, touch);
}

int get_multiTouchEnabled()
{
    return Boolean(gSource && gSource->IsMultiTouchEnabled());
}

void set_multiTouchEnabled(int enabled)
{
    if (gSource)
        gSource->SetMultiTouchEnabled(enabled != 0);
}

// Without a source the list stays empty, and scripts get an array made from no names.
ScriptingArrayPtr GetJoystickNames()
{
    std::vector<QueltStr> names;
    if (gSource)
        gSource->GetJoystickNames(names);
    return ScriptBindings::NewStringArray(names);
}

void INTERNAL_get_acceleration(Vector3f* out)
{
    ScriptBindings::WriteOut(out, Vector3f(0.0f, 0.0f, 0.0f));
}

// Every index is out of range, so the argument is ignored and the call always raises; that is why
// no value is returned.
ScriptAccelerationEvent GetAccelerationEvent(int)
{
    // There are never acceleration events on this platform.
    Scripting::RaiseArgumentException("Index out of bounds.");
}
} // namespace InputICalls

namespace GyroscopeICalls
{
void INTERNAL_CALL_rotationRate_Internal(int, Vector3f* out)
{
    ScriptBindings::WriteOut(out, Vector3f(0.0f, 0.0f, 0.0f));
}

void INTERNAL_CALL_rotationRateUnbiased_Internal(int, Vector3f* out)
{
    ScriptBindings::WriteOut(out, Vector3f(0.0f, 0.0f, 0.0f));
}

void INTERNAL_CALL_gravity_Internal(int, Vector3f* out)
{
    ScriptBindings::WriteOut(out, Vector3f(0.0f, 0.0f, 0.0f));
}

void INTERNAL_CALL_userAcceleration_Internal(int, Vector3f* out)
{
    ScriptBindings::WriteOut(out, Vector3f(0.0f, 0.0f, 0.0f));
}

// The identity rotation, with w as 1. Four zeros would not be a rotation at all.
void INTERNAL_CALL_attitude_Internal(int, Quaternionf* out)
{
    ScriptBindings::WriteOut(out, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
}
} // namespace GyroscopeICalls

namespace CompassICalls
{
float get_magneticHeading(ScriptingObjectPtr)
{
    return Compass().magneticHeading;
}

float get_trueHeading(ScriptingObjectPtr)
{
    return Compass().trueHeading;
}

float get_headingAccuracy(ScriptingObjectPtr)
{
    return Compass().headingAccuracy;
}

void INTERNAL_get_rawVector(ScriptingObjectPtr, Vector3f* out)
{
    ScriptBindings::WriteOut(out, Compass().rawVector);
}

double get_timestamp(ScriptingObjectPtr)
{
    return Compass().timestamp;
}
} // namespace CompassICalls

namespace LocationServiceICalls
{
// Stopped: the service never runs here.
constexpr int kStatusStopped = 0;
// Never returned by get_status; it serves only as the value get_lastData compares with.
constexpr int kStatusRunning = 2;

int get_status(ScriptingObjectPtr)
{
    return kStatusStopped;
}

// The status is always 0 and never 2, so each call prints the message and then returns a zeroed
// record. It does not raise.
ScriptLocationInfo get_lastData(ScriptingObjectPtr self)
{
    if (get_status(self) != kStatusRunning)
        printf_console(
            "Location service updates are not enabled. Check LocationService.status before querying last location.\n");
    return ScriptLocationInfo{};
}
} // namespace LocationServiceICalls
