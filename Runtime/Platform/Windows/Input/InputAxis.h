#pragma once
// InputAxis: one virtual axis of the input manager. It maps a name such as
// "Horizontal" to up to four keys, the mouse movement or one joystick axis,
// and each frame computes its value with gravity, dead zone, sensitivity,
// snap and invert. The name carries its hash so that lookups by name compare
// bytes only on a hash match. Value type, main thread.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Core/Utilities/StringHash32.h"
#include "Runtime/Platform/Windows/Input/KeyCodes.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

class InputManager;
class RemapPPtrTransfer;

class InputAxis
{
public:
    enum Type
    {
        kKeyOrMouseButton = 0,
        kMouseMovement = 1,
        kJoystickAxis = 2,
    };

    InputAxis();
    explicit InputAxis(const char* name);
    virtual ~InputAxis() = default;
    InputAxis(const InputAxis&) = default;
    InputAxis& operator=(const InputAxis&) = default;

    // Presets; each touches only the members it names.
    void MakeKeyAxis(int positive, int negative, int altPositive, int altNegative);
    void MakeButton(int positive, int altPositive);
    void MakeMouseAxis(int mouseAxis);
    void MakeJoystickAxis(int joystickAxis);

    // One frame: dt in seconds (time-scaled), keys and joysticks from input.
    virtual void Update(const InputManager& input, float dt);

    const QueltStr& GetName() const { return m_Name; }
    void SetName(const char* name);
    int32_t GetNameHash() const { return m_NameHash; }
    // Hash, length and bytes all equal.
    bool MatchesName(const char* name, size_t length, uint32_t hash) const
    {
        return uint32_t(m_NameHash) == hash && m_Name.size() == length && std::memcmp(m_Name.data(), name, length) == 0;
    }

    float GetValue() const { return m_Value; }
    // The raw key value of a key axis; the processed value of every other type.
    float GetValueRaw() const { return type == kKeyOrMouseButton ? m_RawValue : m_Value; }
    void SetValue(float value) { m_Value = value; }
    void SetRawValue(float value) { m_RawValue = value; }
    // Display name of one side, for the input configuration.
    QueltStr GetDescriptiveName(bool negativeSide) const;

    static const char* GetTypeString() { return "InputAxis"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Public settings, as stored.
    QueltStr descriptiveName;
    QueltStr descriptiveNegativeName;
    int32_t positiveButton;
    int32_t negativeButton;
    int32_t altPositiveButton;
    int32_t altNegativeButton;
    int32_t joyNum; // 0 all joysticks combined, 1..11 one joystick
    int32_t type;
    int32_t axis; // mouse axis 0..3 or joystick axis 0..27
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;

private:
    void UpdateKeyAxis(const InputManager& input, float dt);
    void ApplyGravity(float dt);
    void RehashName() { m_NameHash = int32_t(ComputeStringHash32(m_Name.data(), m_Name.size())); }
    // A key stored by name: the name written, the code of the name read;
    // the tolerant reader keeps the key when the field is missing.
    template <class TransferFunction>
    static void TransferKey(TransferFunction& transfer, int32_t& code, const char* name);

    QueltStr m_Name;
    int32_t m_NameHash;
    float m_Value;
    float m_RawValue;
};

template <class TransferFunction>
void InputAxis::TransferKey(TransferFunction& transfer, int32_t& code, const char* name)
{
    QueltStr text(KeyCodeToString(code));
    transfer.Transfer(text, name, kSettingFieldFlag);
    if (transfer.IsReading() && (!transfer.IsReadingBackwardsCompatible() || transfer.DidReadLastProperty()))
        code = StringToKeyCode(text);
}

template <class TransferFunction> void InputAxis::Transfer(TransferFunction& transfer)
{
    if constexpr (std::is_same<TransferFunction, RemapPPtrTransfer>::value)
    {
        // No references: the pass only refreshes the hash.
        RehashName();
        return;
    }
    else
    {
        transfer.SetVersion(3);
        transfer.Transfer(m_Name, "m_Name");
        RehashName();
        transfer.Transfer(descriptiveName, "descriptiveName");
        transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
        TransferKey(transfer, negativeButton, "negativeButton");
        TransferKey(transfer, positiveButton, "positiveButton");
        TransferKey(transfer, altNegativeButton, "altNegativeButton");
        TransferKey(transfer, altPositiveButton, "altPositiveButton");
        transfer.Transfer(gravity, "gravity");
        transfer.Transfer(dead, "dead");
        transfer.Transfer(sensitivity, "sensitivity", kSettingFieldFlag);
        transfer.Transfer(snap, "snap");
        transfer.Transfer(invert, "invert");
        transfer.Align();
        transfer.Transfer(type, "type", kSettingFieldFlag);
        transfer.Transfer(axis, "axis");
        transfer.Transfer(joyNum, "joyNum");
    }
}
