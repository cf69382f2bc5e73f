#pragma once
// The shell's cursor as the player settings and the scripts drive it, and
// whether the graphics device it is made for exists yet. The shell installs the real
// one at start-up; until then a stub answers that no device exists and
// installs no cursor. Main thread only.

class Object;
struct Vector2f;

class IHardwareCursor
{
public:
    virtual ~IHardwareCursor() {}
    virtual bool IsGfxDeviceCreated() const = 0;
    // texture: the cursor image (a Texture2D), or null for the system arrow.
    virtual void SetDefaultHardwareCursor(Object* texture, const Vector2f& hotspot) = 0;
    // The scripts' cursor: texture null (or no texture) for the default one;
    // mode 0 a system cursor, 1 drawn by the engine. Nothing here without a
    // shell.
    virtual void SetCursorFromTexture(Object*, const Vector2f&, int) {}
};

// Never null: the stub when nothing else is installed.
IHardwareCursor& GetHardwareCursor();
// Null puts the stub back.
void SetHardwareCursor(IHardwareCursor* cursor);
