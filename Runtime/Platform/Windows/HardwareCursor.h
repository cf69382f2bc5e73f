#pragma once
// The mouse cursor the game sets: a system cursor built from a texture (the
// automatic mode) or a texture the engine draws itself (the forced software
// mode), with the default one from the player settings. Built cursors are
// cached by texture ID, so that switching back and forth builds nothing
// new. Main thread only; the manager has no lock.

#include "Compat/Win32/Win32Cursor.h"
#include "Runtime/Core/Math/Vector2f.h"

#include <cstdint>
#include <map>

class Object;
class Texture;

enum CursorMode
{
    kCursorModeAuto = 0,
    kCursorModeForceSoftware = 1,
};

struct CursorRecord
{
    HCURSOR handle = nullptr;     // null for a software cursor
    int32_t texture = 0;          // instance ID of a software cursor's texture
    Vector2f hotspot{0.0f, 0.0f}; // image pixels; scaled to the system size for a hardware one
};

struct CursorManager
{
    CursorRecord defaultCursor;
    CursorRecord current;
    bool defaultIsSystemArrow = false;
    // Owns the handles of its records.
    std::map<uint32_t, CursorRecord> cache;
};

// Made empty on first use.
CursorManager& GetCursorManager();
// Destroys every cursor the manager owns; the next use starts afresh.
void DestroyCursorManager();

void SetCursorFromTexture(Texture* texture, const Vector2f& hotspot, int mode);
// texture null: the system arrow.
void SetDefaultHardwareCursor(Texture* texture, const Vector2f& hotspot);
// For every message of the main window while the player runs: true when
// the window procedure must answer TRUE (WM_SETCURSOR inside the view).
bool HandleCursorMessage(unsigned message);
// The software cursor's texture; null for a hardware cursor.
Texture* GetCurrentCursorTexture();
Vector2f GetCurrentCursorHotspot();

CursorRecord CreateCursorRecord(Texture* texture, const Vector2f& hotspot, int mode);
// pixels: width x height RGBA32, bottom row first. Null when refused.
HCURSOR CreateCursorFromPixels(const uint8_t* pixels, int width, int height, const Vector2f& hotspot);

// Installs the cursor as the player settings' default-cursor service, the
// software cursor's state and the main window's cursor hook; null-safe to
// call again. UninstallHardwareCursor puts the stubs back.
void InstallHardwareCursor();
void UninstallHardwareCursor();
