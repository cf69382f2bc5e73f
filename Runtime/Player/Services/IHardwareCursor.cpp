#include "Runtime/Player/Services/IHardwareCursor.h"

namespace
{
class StubHardwareCursor : public IHardwareCursor
{
public:
    bool IsGfxDeviceCreated() const override { return false; }
    void SetDefaultHardwareCursor(Object*, const Vector2f&) override {}
};

StubHardwareCursor gStubCursor;
IHardwareCursor* gCursor = nullptr;
} // namespace

IHardwareCursor& GetHardwareCursor()
{
    return gCursor != nullptr ? *gCursor : gStubCursor;
}

void SetHardwareCursor(IHardwareCursor* cursor)
{
    gCursor = cursor;
}
