#pragma once
// The shell's hardware cursor as the player settings drive it, and whether
// the graphics device it is made for exists yet. The shell installs the real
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
};

// Never null: the stub when nothing else is installed.
IHardwareCursor& GetHardwareCursor();
// Null puts the stub back.
void SetHardwareCursor(IHardwareCursor* cursor);
