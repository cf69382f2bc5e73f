/*
 * Gives displays other than the first device a popup window with an OpenGL context of its own, and
 * makes current, presents and destroys them. Records are indexed like the display table, and a
 * window's handle is kept in both, so the two are set and cleared together. Hooks hands the
 * functions over as a table. Resize has to run before Create, which fails for an index without a
 * record.
 */
#include "Runtime/Platform/Windows/SecondaryDisplayWindows.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Platform/Windows/Displays.h"
#include "Runtime/Platform/Windows/WinUtils.h"
#include "Runtime/Player/QualitySettings.h"

#include <vector>

namespace
{
std::vector<SecondaryDisplayWindows::Record> gRecords;

int QualityAntiAliasing()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrentLevel().antiAliasing : 0;
}

SecondaryDisplayWindows::Record* Find(int displayIndex)
{
    return displayIndex >= 0 && size_t(displayIndex) < gRecords.size() ? &gRecords[size_t(displayIndex)] : nullptr;
}
} // namespace

namespace SecondaryDisplayWindows
{
void Resize()
{
    // Blanks the records without destroying anything, so open windows must go through DestroyAll
    // first. Pointers from GetRecord do not survive this.
    gRecords.assign(size_t(std::max(GetDisplayCount(), 0)), Record());
}

bool Create(int displayIndex)
{
    DisplayInfo* display = const_cast<DisplayInfo*>(GetDisplayInfo(displayIndex));
    Record* record = Find(displayIndex);
    // Either handle being set means the display already has its window, so a second call returns
    // false and changes nothing.
    if (display == nullptr || record == nullptr || display->firstDevice || !display->connected ||
        display->window != nullptr || record->window != nullptr)
        return false;
    record->width = display->currentWidth;
    record->height = display->currentHeight;
    HWND window =
        CreateWindowExW(0, u"QueltWndClass", u"Quelt Secondary Display", WS_POPUP | WS_VISIBLE, display->x, display->y,
                        record->width, record->height, nullptr, nullptr, GetAppInstanceHandle(), nullptr);
    if (window == nullptr)
        return false;
    display->window = window;
    record->window = window;
    int samples = 0;
    CreateGLContextForWindow(&record->context, window, record->width, record->height, QualityAntiAliasing(), &samples,
                             nullptr);
    // Clearing both handles undoes the attempt, so a later Create is not refused by the check
    // above.
    if (!record->context.IsValid())
    {
        DestroyWindow(window);
        display->window = nullptr;
        record->window = nullptr;
        return false;
    }
    record->displayIndex = displayIndex;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return true;
}

bool MakeCurrent(GfxDevice& device, int displayIndex)
{
    Record* record = Find(displayIndex);
    if (record == nullptr || record->window == nullptr || !record->context.IsValid())
        return false;
    const bool made = ActivateGraphicsContext(record->context, false, 0);
    // Uses the size stored at creation, not the display's present one.
    device.SetViewport(RectT<int>(0, 0, record->width, record->height));
    return made;
}

void PresentAll()
{
    bool presented = false;
    for (Record& record : gRecords)
    {
        if (record.window == nullptr || !record.context.IsValid())
            continue;
        ActivateGraphicsContext(record.context, true, kGLContextNoContextSwitch);
        PresentGraphicsContext(record.context);
        presented = true;
    }
    // The loop activated the displays' contexts, so the one reported as active is activated again;
    // if nothing was presented there is nothing to restore.
    if (presented && GetActiveGraphicsContext().IsValid())
        ActivateGraphicsContext(GetActiveGraphicsContext(), true, kGLContextNoContextSwitch);
}

void DestroyAll()
{
    for (size_t i = 0; i < gRecords.size(); ++i)
    {
        Record& record = gRecords[i];
        if (record.window == nullptr)
            continue;
        if (record.context.IsValid())
        {
            // The main window's context (or the master) stays the one in use.
            const GraphicsContextHandle active = GetActiveGraphicsContext();
            // The active handle is read before this, and it is reactivated only if it is not the
            // context destroyed here.
            DestroyGraphicsContext(record.context);
            if (active.IsValid() && active != record.context)
                ActivateGraphicsContext(active, true, kGLContextNoContextSwitch);
        }
        record.context = GraphicsContextHandle();
        DestroyWindow(record.window);
        // The display may be gone from the table or hold another window; only this record's handle
        // is cleared.
        if (DisplayInfo* display = const_cast<DisplayInfo*>(GetDisplayInfo(int(i))))
            if (display->window == record.window)
                display->window = nullptr;
        // A null window makes a second DestroyAll skip the record and lets Create use it again.
        record.window = nullptr;
    }
}

const Record* GetRecord(int displayIndex)
{
    // Null for an index out of range; a record without a window is still returned.
    return Find(displayIndex);
}

GLDisplayWindowHooks Hooks()
{
    GLDisplayWindowHooks hooks;
    hooks.resize = &Resize;
    hooks.create = &Create;
    hooks.makeCurrent = &MakeCurrent;
    hooks.presentAll = &PresentAll;
    hooks.destroyAll = &DestroyAll;
    return hooks;
}
} // namespace SecondaryDisplayWindows
