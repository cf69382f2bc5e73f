#pragma once
// The keyboard and mouse side of the input back-end: key messages queued per
// frame and handed to the input manager in arrival order by one update, mouse
// buttons at once, raw mouse motion and wheel summed per frame, the cursor
// read each frame. One back-end (gInputBackend) exists between
// InitializeInput and ShutdownInput. Main thread only; nothing is locked.

#include "Compat/Win32/Win32Input.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Platform/Windows/Input/Joysticks.h"
#include "Runtime/Platform/Windows/Input/TouchTracker.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class InputBackend
{
public:
    InputBackend();
    virtual ~InputBackend();

    virtual bool Initialize(HWND window);
    virtual void Shutdown();
    // Stores the flag; either way the sums restart, and deactivation lets go
    // of every key, button and axis.
    virtual void SetActive(bool active);
    virtual bool SetTargetWindow(bool fullScreen, HWND window);
    // Hands the frame's input over (or, discarding, drops it); false when a
    // device poll failed and the hand-over waits for the next frame.
    virtual bool Update(bool discard);
    virtual LRESULT OnKeyMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnRawInput(HWND window, UINT message, WPARAM wParam, HRAWINPUT input);
    virtual bool PollDevices();
    // A HID device interface arrived or went away (WM_DEVICECHANGE).
    virtual LRESULT OnDeviceChange(const char16_t* path, bool arrived);
    // Product names by joystick number; empty without joysticks.
    virtual void GetJoystickNames(std::vector<QueltStr>& names) const;

    void UpdateCursorPosition();
    void EndTouchFrame() { m_Touches.EndFrame(); }
    // A touch point; times in milliseconds.
    void AddTouchEvent(int id, float x, float y, int phase, int64_t timeMs)
    {
        m_Touches.AddTouchEvent(id, x, y, phase, timeMs, 1000);
    }
    TouchTracker& GetTouchTracker() { return m_Touches; }
    // Joystick states by joystick number, handed over in ascending number.
    std::map<int, JoystickStateRef>& GetJoysticks() { return m_Joysticks; }
    const TouchTracker& GetTouchTracker() const { return m_Touches; }

    bool IsActive() const { return m_Active; }
    HWND GetTargetWindow() const { return m_Window; }
    float GetMotion(int axis) const { return m_Motion[axis & 1]; }
    float GetWheel(int axis) const { return m_Wheel[axis & 1]; }
    size_t GetQueuedKeyCount() const { return m_KeyQueue.size(); }

    // The largest raw packet taken; anything longer is refused.
    static constexpr uint32_t kMaxRawPacketSize = 64 * 1024;

protected:
    void QueueKey(int code, bool down) { m_KeyQueue.push_back({code, down}); }
    void ClearSums();
    void ParseRawPacket(const unsigned char* bytes, uint32_t size);

    struct KeyEvent
    {
        int32_t code;
        bool down;
    };
    float m_Motion[2];
    // Horizontal, then vertical.
    float m_Wheel[2];
    std::vector<KeyEvent> m_KeyQueue;
    std::map<int, JoystickStateRef> m_Joysticks;
    HWND m_Window;
    TouchTracker m_Touches;
    // The codes of "joystick button 0" .. "joystick button 19".
    int m_SharedButtonKeys[JoystickState::kButtonKeyCount];
    bool m_Active;
};

class HidJoystickDevice;

// The back-end the player creates; joysticks complete it.
class RawInputBackend : public InputBackend
{
public:
    RawInputBackend();
    ~RawInputBackend() override;
    // XInput is loaded, the game controllers among the raw input devices
    // are opened, then the raw mouse is registered.
    bool Initialize(HWND window) override;
    void Shutdown() override;
    void SetActive(bool active) override;
    bool PollDevices() override;
    LRESULT OnDeviceChange(const char16_t* path, bool arrived) override;
    void GetJoystickNames(std::vector<QueltStr>& names) const override;
    // Opens the device of that path; at start-up (hotPlug false) and on
    // arrival. A device seen before keeps its joystick number.
    bool ConnectDevice(const char16_t* path, bool hotPlug);

    const std::vector<std::shared_ptr<HidJoystickDevice>>& GetDevices() const { return m_Devices; }

private:
    // Only grows while the back-end lives; a device's index is not its
    // number once a device failed to open.
    std::vector<std::shared_ptr<HidJoystickDevice>> m_Devices;
    // The next joystick number; never decreased.
    int m_DeviceCount = 0;
};

extern InputBackend* gInputBackend;

void InitVirtualKeyTable();
// Callers pass codes below 256.
int VirtualKeyToKeyCode(int virtualKey);

void InitializeInput(HWND window);
bool IsInputInitialized();
void RetargetInput(HWND window);
void ShutdownInput();
void ActivateInput();
void DeactivateInput();
void InputPreFrame();
void InputPostFrame();
void ResetInputAxes();
bool IsMousePresent();

// The input part of the window procedure; handled is set only for
// WM_MOUSEWHEEL, whose answer is then the result.
LRESULT ProcessInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
bool ScreenToGameViewPosition(HWND window, POINT point, float out[2]);

// Registers the window for touch messages where user32 has them; on this
// platform it has none, so there is no message and no touch.
void InitializeTouch(HWND window);
// The window went to or from full screen: raw input follows it, and mouse
// trails are off while full screen.
void OnInputWindowChanged(HWND window, bool fullScreen);
// The main loop's translation and dispatch, but for mouse messages made up
// from pen or touch inside the player's client area (or anywhere on a window
// without a caption): those are dropped. True when dispatched.
bool DispatchPlayerMessage(const MSG* message);
// The scripts' touch queries; 0 or false without a back-end.
int GetTouchCount();
bool GetTouch(int index, Touch& out);
int GetActiveTouchCount();
bool IsMultiTouchEnabled();
void SetMultiTouchEnabled(bool enabled);

// The mouse capture kept across button messages.
void CaptureMouse(HWND window);
// Product names by joystick number; empty without a back-end.
void GetJoystickNames(std::vector<QueltStr>& names);
// Asks for WM_DEVICECHANGE of every device interface at that window.
void RegisterDeviceArrivalNotification(HWND window);
void ReleaseMouseCapture();
