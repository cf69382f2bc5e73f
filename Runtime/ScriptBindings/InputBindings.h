#pragma once
// The internal calls of "QueltEngine.Input", "QueltEngine.Gyroscope",
// "QueltEngine.Compass" and "QueltEngine.LocationService". The live input
// lives in the platform shell, above these bindings: the shell installs a
// ScriptInputSource over its input manager and input back-end. Without one
// every key is up, every axis 0 and there is no platform input. The sensor
// classes have no sensors behind them on this platform; their instance
// calls ignore the instance. Main thread.

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>
#include <vector>

// The 17-field touch record scripts receive (68 bytes, no gaps); the
// platform's own record matches it field for field.
struct ScriptTouch
{
    int32_t fingerId;
    float position[2];
    float rawPosition[2];
    float positionDelta[2];
    float timeDelta;
    int32_t tapCount;
    int32_t phase;
    int32_t type;
    float pressure;
    float maximumPossiblePressure;
    float radius;
    float radiusVariance;
    float altitudeAngle;
    float azimuthAngle;
};
static_assert(sizeof(ScriptTouch) == 68, "scripts take the touch record as 68 bytes");

struct ScriptAccelerationEvent
{
    float acceleration[3];
    float deltaTime;
};

class ScriptInputSource
{
public:
    virtual ~ScriptInputSource() = default;
    // Codes are checked by the bindings: 1..569 only.
    virtual bool GetKey(int code) const = 0;
    virtual bool GetKeyDown(int code) const = 0;
    virtual bool GetKeyUp(int code) const = 0;
    virtual bool GetAnyKey() const = 0;
    virtual bool GetAnyKeyDown() const = 0;
    // 0 for a name no key carries.
    virtual int StringToKey(const char* name) const = 0;
    virtual float GetAxis(const char* name) const = 0;
    virtual float GetAxisRaw(const char* name) const = 0;
    virtual bool GetButton(const char* name) const = 0;
    virtual bool GetButtonDown(const char* name) const = 0;
    virtual bool GetButtonUp(const char* name) const = 0;
    virtual void ResetInputAxes() = 0;
    virtual Vector2f GetMousePosition() const = 0;
    virtual Vector2f GetMouseScrollDelta() const = 0;
    // Whether the platform's input back-end exists.
    virtual bool HasPlatformInput() const = 0;
    virtual bool GetSimulateMouseWithTouches() const = 0;
    virtual void SetSimulateMouseWithTouches(bool value) = 0;
    virtual bool GetEatKeyPressOnTextFieldFocus() const = 0;
    virtual void SetEatKeyPressOnTextFieldFocus(bool value) = 0;
    virtual int32_t GetIMECompositionMode() const = 0;
    virtual void SetIMECompositionMode(int32_t mode) = 0;
    virtual bool GetIMEIsSelected() const = 0;
    virtual Vector2f GetCompositionCursorPos() const = 0;
    virtual void SetCompositionCursorPos(const Vector2f& position) = 0;
    virtual QueltStr GetInputString() const = 0;
    virtual QueltStr GetCompositionString() const = 0;
    virtual int GetTouchCount() const = 0;
    virtual bool GetTouch(int index, ScriptTouch& out) const = 0;
    virtual bool IsMultiTouchEnabled() const = 0;
    virtual void SetMultiTouchEnabled(bool enabled) = 0;
    virtual void GetJoystickNames(std::vector<QueltStr>& names) const = 0;
};

// The constant sensor answers (false, 0, nothing) are TrivialICalls'.

// The shell's source, or null. The caller keeps it alive while installed.
void SetScriptInputSource(ScriptInputSource* source);
ScriptInputSource* GetScriptInputSource();

namespace InputICalls
{
int GetKeyInt(int key);
int GetKeyDownInt(int key);
int GetKeyUpInt(int key);
int GetKeyString(ScriptingStringPtr name);
int GetKeyDownString(ScriptingStringPtr name);
int GetKeyUpString(ScriptingStringPtr name);
int GetMouseButton(int button);
int GetMouseButtonDown(int button);
int GetMouseButtonUp(int button);
float GetAxis(ScriptingStringPtr axisName);
float GetAxisRaw(ScriptingStringPtr axisName);
int GetButton(ScriptingStringPtr buttonName);
int GetButtonDown(ScriptingStringPtr buttonName);
int GetButtonUp(ScriptingStringPtr buttonName);
int get_anyKey();
int get_anyKeyDown();
void ResetInputAxes();
void INTERNAL_get_mousePosition(Vector3f* out);
void INTERNAL_get_mouseScrollDelta(Vector2f* out);
int get_mousePresent();
int get_simulateMouseWithTouches();
void set_simulateMouseWithTouches(int value);
int get_eatKeyPressOnTextFieldFocus();
void set_eatKeyPressOnTextFieldFocus(int value);
int get_imeCompositionMode();
void set_imeCompositionMode(int mode);
int get_imeIsSelected();
void INTERNAL_get_compositionCursorPos(Vector2f* out);
void INTERNAL_set_compositionCursorPos(const Vector2f* value);
ScriptingStringPtr get_inputString();
ScriptingStringPtr get_compositionString();
int get_touchCount();
void GetTouch(int index, ScriptTouch* out);
int get_multiTouchEnabled();
void set_multiTouchEnabled(int enabled);
ScriptingArrayPtr GetJoystickNames();
void INTERNAL_get_acceleration(Vector3f* out);
ScriptAccelerationEvent GetAccelerationEvent(int index);
} // namespace InputICalls

namespace GyroscopeICalls
{
void INTERNAL_CALL_rotationRate_Internal(int index, Vector3f* out);
void INTERNAL_CALL_rotationRateUnbiased_Internal(int index, Vector3f* out);
void INTERNAL_CALL_gravity_Internal(int index, Vector3f* out);
void INTERNAL_CALL_userAcceleration_Internal(int index, Vector3f* out);
void INTERNAL_CALL_attitude_Internal(int index, Quaternionf* out);
} // namespace GyroscopeICalls

namespace CompassICalls
{
float get_magneticHeading(ScriptingObjectPtr self);
float get_trueHeading(ScriptingObjectPtr self);
float get_headingAccuracy(ScriptingObjectPtr self);
void INTERNAL_get_rawVector(ScriptingObjectPtr self, Vector3f* out);
double get_timestamp(ScriptingObjectPtr self);
} // namespace CompassICalls

// The location record scripts receive: five floats and a time stamp.
struct ScriptLocationInfo
{
    float latitude;
    float longitude;
    float altitude;
    float horizontalAccuracy;
    float verticalAccuracy;
    double timestamp;
};

namespace LocationServiceICalls
{
int get_status(ScriptingObjectPtr self);
ScriptLocationInfo get_lastData(ScriptingObjectPtr self);
} // namespace LocationServiceICalls
