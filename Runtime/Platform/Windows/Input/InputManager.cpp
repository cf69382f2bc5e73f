#include "Runtime/Platform/Windows/Input/InputManager.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Platform/Windows/Input/InputManagerPlayerInput.h"
#include "Runtime/Platform/Windows/Input/InputScriptSource.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/LoadOperationHooks.h"

#include <cmath>
#include <cstring>

QUELT_REGISTER_CORE_CLASS(InputManager, &InputManager::InitializeClass, nullptr, &InputManager::CleanupClass);

namespace
{
constexpr size_t kKeyBlockCount = (size_t(kKeyCodeCount) + 31) / 32;
// The least bytes one axis takes in the live state: seven empty strings,
// three floats, two bools padded to four, three ints.
constexpr uint64_t kMinimumStateAxisBytes = 7 * 4 + 3 * 4 + 4 + 3 * 4;

struct DefaultAxisRow
{
    const char* name;
    int type;
    const char* positive;
    const char* negative;
    const char* altPositive;
    const char* altNegative;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;
    int axis;
};

// "" is no key.
const DefaultAxisRow kDefaultAxes[] = {
    {"Horizontal", 0, "right", "left", "d", "a", 3.0f, 0.001f, 3.0f, true, false, 0},
    {"Vertical", 0, "up", "down", "w", "s", 3.0f, 0.001f, 3.0f, true, false, 0},
    {"Fire1", 0, "left ctrl", "", "mouse 0", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Fire2", 0, "left alt", "", "mouse 1", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Fire3", 0, "left shift", "", "mouse 2", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Jump", 0, "space", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Mouse X", 1, "", "", "", "", 0.0f, 0.0f, 0.1f, false, false, 0},
    {"Mouse Y", 1, "", "", "", "", 0.0f, 0.0f, 0.1f, false, false, 1},
    {"Mouse ScrollWheel", 1, "", "", "", "", 0.0f, 0.0f, 0.1f, false, false, 2},
    {"Horizontal", 2, "", "", "", "", 0.0f, 0.19f, 1.0f, false, false, 0},
    {"Vertical", 2, "", "", "", "", 0.0f, 0.19f, 1.0f, false, true, 1},
    {"Fire1", 0, "joystick button 0", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Fire2", 0, "joystick button 1", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Fire3", 0, "joystick button 2", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Jump", 0, "joystick button 3", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
};

const DefaultAxisRow kSubmitAndCancelAxes[] = {
    {"Submit", 0, "return", "", "joystick button 0", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Submit", 0, "enter", "", "space", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Cancel", 0, "escape", "", "joystick button 1", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
};

template <size_t N> void AppendAxes(std::vector<InputAxis>& axes, const DefaultAxisRow (&rows)[N])
{
    for (const DefaultAxisRow& row : rows)
    {
        InputAxis axis(row.name);
        axis.type = row.type;
        axis.positiveButton = StringToKeyCode(row.positive);
        axis.negativeButton = StringToKeyCode(row.negative);
        axis.altPositiveButton = StringToKeyCode(row.altPositive);
        axis.altNegativeButton = StringToKeyCode(row.altNegative);
        axis.gravity = row.gravity;
        axis.dead = row.dead;
        axis.sensitivity = row.sensitivity;
        axis.snap = row.snap;
        axis.invert = row.invert;
        axis.axis = row.axis;
        axes.push_back(axis);
    }
}

std::vector<std::vector<float>> MakeJoystickTable()
{
    return std::vector<std::vector<float>>(size_t(InputManager::kJoystickRowCount),
                                           std::vector<float>(size_t(InputManager::kJoystickAxisCount), 0.0f));
}

// The load operations' input reset, until the input back-end installs its own.
void ResetInputAxesOfManager()
{
    if (InputManager* manager = GetInputManagerPtr())
        manager->ResetInputAxes();
}

template <class TransferFunction> void TransferKeySet(TransferFunction& transfer, dynamic_bitset& keys)
{
    int32_t bits = int32_t(keys.size());
    transfer.TransferBasicData(bits);
    uint32_t byteCount = uint32_t(keys.num_blocks() * sizeof(dynamic_bitset::block_type));
    transfer.TransferTypeless(&byteCount, "bitblocks");
    transfer.TransferTypelessData(byteCount, keys.blocks());
}

// The parts of one live-state frame, read before any of it is taken.
struct StateFrame
{
    std::vector<InputAxis> axes;
    float joysticks[InputManager::kJoystickRowCount][InputManager::kJoystickAxisCount];
    uint32_t keys[3][kKeyBlockCount];
    float mouseDelta[4];
    float mousePosition[2];
    int32_t reserved[2];
};

// Why the frame cannot be taken; null when it can.
const char* ReadStateFrame(StreamedBinaryRead<false>& transfer, StateFrame& frame)
{
    CachedReader& cache = transfer.GetCachedReader();
    int32_t count = 0;
    if (!cache.CheckAvailable(sizeof(count)))
        return "the stream ends before the axes";
    transfer.TransferBasicData(count);
    if (count < 0 || uint64_t(count) * kMinimumStateAxisBytes > cache.GetRemainingBytes())
        return "more axes than its bytes can hold";
    frame.axes.resize(size_t(count));
    for (InputAxis& axis : frame.axes)
        axis.Transfer(transfer);
    if (cache.IsOutOfBounds())
        return "the stream ends inside the axes";

    int32_t rows = 0;
    if (!cache.CheckAvailable(sizeof(rows)))
        return "the stream ends before the joysticks";
    transfer.TransferBasicData(rows);
    if (rows != InputManager::kJoystickRowCount)
        return "not 12 joystick rows";
    for (int r = 0; r < InputManager::kJoystickRowCount; ++r)
    {
        int32_t columns = 0;
        if (!cache.CheckAvailable(sizeof(columns)))
            return "the stream ends inside the joysticks";
        transfer.TransferBasicData(columns);
        if (columns != InputManager::kJoystickAxisCount)
            return "not 28 axes in a joystick row";
        if (!cache.CheckAvailable(sizeof(frame.joysticks[r])))
            return "the stream ends inside the joysticks";
        transfer.ReadDirect(frame.joysticks[r], sizeof(frame.joysticks[r]));
    }

    for (uint32_t(&words)[kKeyBlockCount] : frame.keys)
    {
        int32_t bits = 0;
        uint32_t byteCount = 0;
        if (!cache.CheckAvailable(sizeof(bits) + sizeof(byteCount)))
            return "the stream ends before a key set";
        transfer.TransferBasicData(bits);
        transfer.TransferBasicData(byteCount);
        if (bits != kKeyCodeCount || byteCount != sizeof(words))
            return "a key set not of 570 bits";
        if (!cache.CheckAvailable(sizeof(words)))
            return "the stream ends inside a key set";
        transfer.ReadDirect(words, sizeof(words));
        // The unused top of the last word stays clear.
        words[kKeyBlockCount - 1] &= ~(~0u << (kKeyCodeCount % 32));
    }

    if (!cache.CheckAvailable(sizeof(frame.mouseDelta) + sizeof(frame.mousePosition) + sizeof(frame.reserved)))
        return "the stream ends before the mouse";
    for (float& v : frame.mouseDelta)
        transfer.TransferBasicData(v);
    for (float& v : frame.mousePosition)
        transfer.TransferBasicData(v);
    for (int32_t& v : frame.reserved)
        transfer.TransferBasicData(v);
    return nullptr;
}
} // namespace

InputManager::InputManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_KeyHeld(kMemDefault), m_KeyDownThisFrame(kMemDefault),
      m_KeyUpThisFrame(kMemDefault), m_MouseDelta(), m_MousePosition(), m_JoystickAxes(MakeJoystickTable()),
      m_CompositionCursorPos(), m_TextFieldInput(false), m_EatKeyPressOnTextFieldFocus(true), m_IMECompositionMode(0),
      m_IMEIsSelected(false), m_StateReserved(), m_QuitRequested(false), m_SimulateMouseWithTouches(true)
{
    m_KeyHeld.InitZeroed(size_t(kKeyCodeCount), kMemDefault);
    m_KeyDownThisFrame.InitZeroed(size_t(kKeyCodeCount), kMemDefault);
    m_KeyUpThisFrame.InitZeroed(size_t(kKeyCodeCount), kMemDefault);
    AddDefaultAxes();
}

InputManager::~InputManager() = default;

void InputManager::InitializeClass()
{
    BuildKeyNameMap();
    LoadOperationHooks::SetResetInputAxes(&ResetInputAxesOfManager);
    InstallInputManagerPlayerInput();
    InstallInputScriptSource();
}

void InputManager::CleanupClass()
{
    RemoveInputScriptSource();
    RemoveInputManagerPlayerInput();
    if (LoadOperationHooks::GetResetInputAxes() == &ResetInputAxesOfManager)
        LoadOperationHooks::SetResetInputAxes(nullptr);
    FreeKeyNameMap();
}

void InputManager::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    ResetInputAxes();
}

void InputManager::Reset()
{
    GlobalGameManager::Reset();
    m_Axes.clear();
    m_CompositionString.clear();
    AddDefaultAxes();
}

void InputManager::AddDefaultAxes()
{
    AppendAxes(m_Axes, kDefaultAxes);
    AddSubmitAndCancelAxes();
}

void InputManager::AddSubmitAndCancelAxes()
{
    AppendAxes(m_Axes, kSubmitAndCancelAxes);
}

void InputManager::SetKeyState(int code, bool down)
{
    if (!IsKeyCode(code))
        return;
    const size_t key = size_t(code);
    const bool held = m_KeyHeld.test(key);
    if (down && !held)
        m_KeyDownThisFrame.set(key);
    else if (!down && held)
        m_KeyUpThisFrame.set(key);
    m_KeyHeld.set(key, down);
}

bool InputManager::GetFirstKeyDownThisFrame(int& code) const
{
    // The any-joystick buttons 330..349 are never reported: the joystick's
    // own code is.
    for (int key = 0; key < kKeyCodeCount; ++key)
    {
        if (key == kAnyJoystickButtonKeyCode)
            key = kFirstOwnJoystickButtonKeyCode;
        if (m_KeyDownThisFrame.test(size_t(key)))
        {
            code = key;
            return true;
        }
    }
    return false;
}

void InputManager::SetJoystickAxis(int row, int axis, float value)
{
    if (row < 0 || size_t(row) >= m_JoystickAxes.size())
        return;
    std::vector<float>& values = m_JoystickAxes[size_t(row)];
    if (axis < 0 || size_t(axis) >= values.size())
        return;
    values[size_t(axis)] = value;
}

float InputManager::GetJoystickAxis(int row, int axis) const
{
    if (row < 0 || size_t(row) >= m_JoystickAxes.size())
        return 0.0f;
    const std::vector<float>& values = m_JoystickAxes[size_t(row)];
    if (axis < 0 || size_t(axis) >= values.size())
        return 0.0f;
    return values[size_t(axis)];
}

void InputManager::UpdateAxes()
{
    float dt = 0.0f;
    Object* time = GetManagerPtrFromContext(ManagerContext::kTimeManager);
    if (time != nullptr && time->IsDerivedFrom(TimeManager::GetClassIDStatic()))
        dt = static_cast<TimeManager*>(time)->GetDeltaTime();
    UpdateAxes(dt);
}

void InputManager::UpdateAxes(float deltaTime)
{
    if (!m_JoystickAxes.empty())
    {
        std::vector<float>& combined = m_JoystickAxes[0];
        for (float& v : combined)
            v = 0.0f;
        // The strongest value of any joystick; ties keep the lower joystick.
        for (size_t r = 1; r < m_JoystickAxes.size(); ++r)
        {
            const std::vector<float>& row = m_JoystickAxes[r];
            const size_t n = row.size() < combined.size() ? row.size() : combined.size();
            for (size_t i = 0; i < n; ++i)
                if (std::fabs(row[i]) > std::fabs(combined[i]))
                    combined[i] = row[i];
        }
    }
    for (InputAxis& axis : m_Axes)
        axis.Update(*this, deltaTime);
}

void InputManager::ClearFrameState()
{
    m_KeyDownThisFrame.reset();
    m_KeyUpThisFrame.reset();
    for (float& v : m_MouseDelta)
        v = 0.0f;
    m_InputString.clear();
}

void InputManager::ResetInputAxes()
{
    for (InputAxis& axis : m_Axes)
    {
        axis.SetValue(0.0f);
        axis.SetRawValue(0.0f);
    }
    m_KeyHeld.reset();
    m_KeyDownThisFrame.reset();
    m_KeyUpThisFrame.reset();
    for (std::vector<float>& row : m_JoystickAxes)
        for (float& v : row)
            v = 0.0f;
    for (float& v : m_MouseDelta)
        v = 0.0f;
}

template <class Value> float InputManager::StrongestMatchingValue(const char* name, Value value) const
{
    const InputAxisNameKey key(name, std::strlen(name));
    float result = 0.0f;
    for (const InputAxis& axis : m_Axes)
    {
        if (!axis.MatchesName(name, key))
            continue;
        // Strictly stronger only: the first of equal magnitudes wins.
        const float v = value(axis);
        if (std::fabs(v) > std::fabs(result))
            result = v;
    }
    return result;
}

template <class Test> bool InputManager::AnyMatchingAxis(const char* name, bool keyAxesOnly, Test test) const
{
    const InputAxisNameKey key(name, std::strlen(name));
    for (const InputAxis& axis : m_Axes)
    {
        if (!axis.MatchesName(name, key))
            continue;
        if (keyAxesOnly && axis.type != InputAxis::kKeyOrMouseButton)
            continue;
        if (test(axis.positiveButton) || test(axis.negativeButton) || test(axis.altPositiveButton) ||
            test(axis.altNegativeButton))
            return true;
    }
    return false;
}

float InputManager::GetAxis(const char* name) const
{
    return StrongestMatchingValue(name, [](const InputAxis& axis) { return axis.GetValue(); });
}

float InputManager::GetAxisRaw(const char* name) const
{
    return StrongestMatchingValue(name, [](const InputAxis& axis) { return axis.GetValueRaw(); });
}

bool InputManager::GetButton(const char* name) const
{
    return AnyMatchingAxis(name, false, [this](int code) { return GetKey(code); });
}

bool InputManager::GetButtonDown(const char* name) const
{
    return AnyMatchingAxis(name, true, [this](int code) { return GetKeyDown(code); });
}

bool InputManager::GetButtonUp(const char* name) const
{
    return AnyMatchingAxis(name, true, [this](int code) { return GetKeyUp(code); });
}

void InputManager::SetMouseDelta(float x, float y, float scrollX, float scrollY)
{
    m_MouseDelta[0] = x;
    m_MouseDelta[1] = y;
    m_MouseDelta[2] = scrollX;
    m_MouseDelta[3] = scrollY;
}

void InputManager::SetMousePosition(float x, float y)
{
    m_MousePosition[0] = x;
    m_MousePosition[1] = y;
}

void InputManager::SetCompositionCursorPos(float x, float y)
{
    m_CompositionCursorPos[0] = x;
    m_CompositionCursorPos[1] = y;
}

void InputManager::VirtualTransferState(StreamedBinaryWrite<false>& transfer)
{
    transfer.Transfer(m_Axes, "m_Axes");
    transfer.Transfer(m_JoystickAxes, "m_JoystickAxes");
    TransferKeySet(transfer, m_KeyHeld);
    TransferKeySet(transfer, m_KeyDownThisFrame);
    TransferKeySet(transfer, m_KeyUpThisFrame);
    for (float& v : m_MouseDelta)
        transfer.TransferBasicData(v);
    for (float& v : m_MousePosition)
        transfer.TransferBasicData(v);
    for (int32_t& v : m_StateReserved)
        transfer.TransferBasicData(v);
}

void InputManager::VirtualTransferState(StreamedBinaryRead<false>& transfer)
{
    // A peer's counts decide nothing about our sizes: a frame that is not
    // whole is refused before any of it is taken.
    StateFrame frame;
    frame.axes = m_Axes;
    if (const char* fault = ReadStateFrame(transfer, frame))
    {
        ErrorString(Format("Input state frame refused: %s.", fault).c_str());
        return;
    }

    // The values are not carried: a receiving axis keeps its own.
    m_Axes.swap(frame.axes);
    for (int r = 0; r < kJoystickRowCount; ++r)
        m_JoystickAxes[size_t(r)].assign(frame.joysticks[r], frame.joysticks[r] + kJoystickAxisCount);
    dynamic_bitset* sets[3] = {&m_KeyHeld, &m_KeyDownThisFrame, &m_KeyUpThisFrame};
    for (int s = 0; s < 3; ++s)
        std::memcpy(sets[s]->blocks(), frame.keys[s], sizeof(frame.keys[s]));
    std::memcpy(m_MouseDelta, frame.mouseDelta, sizeof(m_MouseDelta));
    std::memcpy(m_MousePosition, frame.mousePosition, sizeof(m_MousePosition));
    std::memcpy(m_StateReserved, frame.reserved, sizeof(m_StateReserved));
}

// Every transfer kind but the big-endian writer, which stores nothing.
void InputManager::VirtualRedirectTransfer(StreamedBinaryWrite<true>&) {}
void InputManager::VirtualRedirectTransfer(StreamedBinaryRead<true>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
void InputManager::VirtualRedirectTransfer(StreamedBinaryRead<false>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
void InputManager::VirtualRedirectTransfer(StreamedBinaryWrite<false>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
QUELT_IMPLEMENT_REDIRECT_PROXY(InputManager)
QUELT_IMPLEMENT_REDIRECT_SAFE(InputManager)
QUELT_IMPLEMENT_REDIRECT_REMAP(InputManager)

InputManager& GetInputManager()
{
    return static_cast<InputManager&>(*GetManagerFromContext(ManagerContext::kInputManager));
}

InputManager* GetInputManagerPtr()
{
    Object* manager = GetManagerPtrFromContext(ManagerContext::kInputManager);
    if (manager == nullptr || !manager->IsDerivedFrom(InputManager::GetClassIDStatic()))
        return nullptr;
    return static_cast<InputManager*>(manager);
}
