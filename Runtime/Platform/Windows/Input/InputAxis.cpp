/*
 * Turns key, mouse or joystick input into one axis value, advanced by each call of Update. Key
 * axes ramp over time, so their next value depends on the stored one, while mouse and joystick
 * axes compute theirs afresh from the current input. Both the constructors and SetName end in
 * RehashName, because MatchesName compares the stored key rather than m_Name alone. The Make
 * presets change settings and leave the current value as it was.
 */
#include "Runtime/Platform/Windows/Input/InputAxis.h"

#include "Runtime/Platform/Windows/Input/InputManager.h"

InputAxis::InputAxis()
    : positiveButton(0), negativeButton(0), altPositiveButton(0), altNegativeButton(0), joyNum(0),
      type(kKeyOrMouseButton), axis(0), gravity(0.0f), dead(0.001f), sensitivity(0.1f), snap(false), invert(false),
      m_NameHash(0), m_Value(0.0f), m_RawValue(0.0f)
{
    RehashName();
}

InputAxis::InputAxis(const char* name) : InputAxis()
{
    SetName(name);
}

void InputAxis::SetName(const char* name)
{
    m_Name = name;
    RehashName();
}

void InputAxis::MakeKeyAxis(int positive, int negative, int altPositive, int altNegative)
{
    positiveButton = positive;
    negativeButton = negative;
    altPositiveButton = altPositive;
    altNegativeButton = altNegative;
    type = kKeyOrMouseButton;
    sensitivity = 3.0f;
    gravity = 3.0f;
    snap = true;
}

void InputAxis::MakeButton(int positive, int altPositive)
{
    positiveButton = positive;
    altPositiveButton = altPositive;
    negativeButton = 0;
    altNegativeButton = 0;
    type = kKeyOrMouseButton;
    // A frame of 0.016 s adds 16, which UpdateKeyAxis clamps to 1, so a button is full in one
    // frame instead of ramping.
    sensitivity = 1000.0f;
    gravity = 1000.0f;
    snap = false;
}

void InputAxis::MakeMouseAxis(int mouseAxis)
{
    type = kMouseMovement;
    axis = mouseAxis;
    dead = 0.0f;
    sensitivity = 0.1f;
}

void InputAxis::MakeJoystickAxis(int joystickAxis)
{
    type = kJoystickAxis;
    axis = joystickAxis;
    sensitivity = 1.0f;
    dead = 0.19f;
    gravity = 0.0f;
    snap = false;
    invert = false;
}

void InputAxis::Update(const InputManager& input, float dt)
{
    // The stored value already carries the inversion, so it is flipped back before the key ramp
    // continues from it: a stored -0.4 becomes 0.4, may rise to 0.5 and is stored as -0.5.
    if (invert)
        m_Value = -m_Value;

    switch (type)
    {
    case kJoystickAxis:
    {
        const float raw = input.GetJoystickAxis(joyNum, axis);
        m_RawValue = raw;
        // The dead zone applies after sensitivity, and what lies beyond it is stretched so that
        // the output starts from 0 without a jump: with dead 0.19 and sensitivity 1, raw 0.595
        // gives 0.405 / 0.81 = 0.5.
        const float v = raw * sensitivity;
        // The clamp comes before the dead zone: beyond 1 is exactly 1.
        if (v > 1.0f)
            m_Value = 1.0f;
        else if (v < -1.0f)
            m_Value = -1.0f;
        else if (-dead < v && v < dead)
            m_Value = 0.0f;
        else if (v > 0.0f)
            m_Value = (v - dead) / (1.0f - dead);
        else
            m_Value = -((-v - dead) / (1.0f - dead));
        break;
    }
    case kMouseMovement:
    {
        // Axis 2 reads component 3 and axis 3 reads component 2; other numbers fall to component
        // 3.
        const int component = axis == 0 ? 0 : axis == 1 ? 1 : axis == 3 ? 2 : 3;
        const float d = input.GetMouseDelta(component);
        m_RawValue = d;
        m_Value = d * sensitivity;
        break;
    }
    case kKeyOrMouseButton:
        UpdateKeyAxis(input, dt);
        break;
    default:
        break;
    }

    if (invert)
    {
        m_Value = -m_Value;
        m_RawValue = -m_RawValue;
    }
}

void InputAxis::UpdateKeyAxis(const InputManager& input, float dt)
{
    const bool positive = input.GetKey(positiveButton) || input.GetKey(altPositiveButton);
    const bool negative = input.GetKey(negativeButton) || input.GetKey(altNegativeButton);
    // With both sides held no branch below runs: raw stays 0 and m_Value keeps its last value.
    m_RawValue = 0.0f;
    if (positive && !negative)
    {
        if (snap && m_Value < 0.0f)
            m_Value = 0.0f;
        else
            m_Value += dt * sensitivity;
        // Still on the opposite side, gravity helps the turn: -0.5 with both rates at 3 and dt 0.1
        // goes to -0.2, then 0.1.
        if (m_Value < 0.0f)
            m_Value += dt * gravity;
        if (m_Value > 1.0f)
            m_Value = 1.0f;
        m_RawValue = 1.0f;
    }
    else if (negative && !positive)
    {
        if (snap && m_Value > 0.0f)
            m_Value = 0.0f;
        else
            m_Value -= dt * sensitivity;
        if (m_Value > 0.0f)
            m_Value -= dt * gravity;
        if (m_Value < -1.0f)
            m_Value = -1.0f;
        m_RawValue = -1.0f;
    }
    else if (!positive && !negative)
        ApplyGravity(dt);
}

void InputAxis::ApplyGravity(float dt)
{
    if (gravity == 0.0f)
        return;
    if (m_Value > 0.0f)
    {
        m_Value -= dt * gravity;
        // Stopping at zero keeps a large step from swinging the released axis to the other side.
        if (m_Value < 0.0f)
            m_Value = 0.0f;
    }
    else if (m_Value < 0.0f)
    {
        m_Value += dt * gravity;
        if (m_Value > 0.0f)
            m_Value = 0.0f;
    }
}

QueltStr InputAxis::GetDescriptiveName(bool negativeSide) const
{
    const bool hasNegativeKey = negativeButton != 0 || altNegativeButton != 0;
    if (negativeSide)
    {
        if (!descriptiveNegativeName.empty())
            return descriptiveNegativeName;
        return (descriptiveName.empty() ? m_Name : descriptiveName) + " (-)";
    }
    if (!descriptiveName.empty())
    {
        if (!hasNegativeKey || !descriptiveNegativeName.empty())
            return descriptiveName;
        return descriptiveName + " (+)";
    }
    return hasNegativeKey ? m_Name + " (+)" : m_Name;
}
