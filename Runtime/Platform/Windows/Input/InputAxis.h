#pragma once
// InputAxis: one virtual axis of the input manager. It maps a name such as
// "Horizontal" to up to four keys, the mouse movement or one joystick axis,
// and each frame computes its value with gravity, dead zone, sensitivity,
// snap and invert. The name carries its hash, and a key of its length and
// outer bytes that lookups by name compare. Value type, main thread.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Core/Utilities/StringHash32.h"
#include "Runtime/Platform/Windows/Input/KeyCodes.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

class InputManager;
class RemapPPtrTransfer;

// A name's length with its first eight bytes and its last eight past the
// first eight (each zero-padded): for names of up to 16 bytes equal keys are
// equal names, so a lookup compares three words an axis and no hash of the
// query, whose serial multiplies took longer than the whole scan.
struct InputAxisNameKey
{
    uint64_t head = 0;
    uint64_t tail = 0;
    size_t length = 0;

    InputAxisNameKey() = default;
    InputAxisNameKey(const char* name, size_t size) : length(size)
    {
        // Only the name's own bytes are read.
        if (size >= 8)
        {
            std::memcpy(&head, name, 8);
            if (size > 8)
                std::memcpy(&tail, name + size - 8, 8);
        }
        else if (size >= 4)
        {
            uint32_t first, last;
            std::memcpy(&first, name, 4);
            std::memcpy(&last, name + size - 4, 4);
            head = uint64_t(first) | (uint64_t(last) << (8 * (size - 4)));
        }
        else
            for (size_t i = 0; i < size; ++i)
                head |= uint64_t(uint8_t(name[i])) << (8 * i);
    }
};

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
    // Length and bytes equal; the key is the name's (its length included).
    bool MatchesName(const char* name, const InputAxisNameKey& key) const
    {
        return m_NameKey.head == key.head && m_NameKey.tail == key.tail && m_NameKey.length == key.length &&
               (key.length <= 16 || std::memcmp(m_Name.data() + 8, name + 8, key.length - 16) == 0);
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
    void RehashName()
    {
        m_NameHash = int32_t(ComputeStringHash32(m_Name.data(), m_Name.size()));
        m_NameKey = InputAxisNameKey(m_Name.data(), m_Name.size());
    }
    // A key stored by name: the name written, the code of the name read;
    // the tolerant reader keeps the key when the field is missing.
    template <class TransferFunction>
    static void TransferKey(TransferFunction& transfer, int32_t& code, const char* name);

    QueltStr m_Name;
    InputAxisNameKey m_NameKey;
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
