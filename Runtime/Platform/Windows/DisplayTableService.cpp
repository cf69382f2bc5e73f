#include "Runtime/Platform/Windows/DisplayTableService.h"

#include "Runtime/Platform/Windows/Displays.h"
#include "Runtime/Player/Services/IDisplayTable.h"

namespace
{
class ShellDisplayTable : public IDisplayTable
{
public:
    void GetDisplayExtent(int i, int* width, int* height) override
    {
        if (const DisplayInfo* display = GetDisplayInfo(i))
        {
            *width = display->currentWidth;
            *height = display->currentHeight;
        }
    }
    bool ActivateDisplay(int i, int width, int height, int refreshRate) override
    {
        return ::ActivateDisplay(i, width, height, refreshRate);
    }
    void SetDisplayParams(int i, int width, int height, int x, int y) override
    {
        ::SetDisplayParams(i, width, height, x, y);
    }
    int DisplayRelativeMouseAt(int x, int y, int* rx, int* ry) override { return GetDisplayAtPosition(x, y, rx, ry); }
};

ShellDisplayTable gShellTable;
} // namespace

void InstallDisplayTable()
{
    SetDisplayTable(&gShellTable);
}

void UninstallDisplayTable()
{
    SetDisplayTable(nullptr);
}
