#include "Compat/DXGI/DXGILayoutFacts.h"

#include "Compat/Win32/Win32Monitors.h"

std::vector<DxgiOutputFacts> GetDxgiOutputFactsOfLayout()
{
    const DisplayLayoutForTests layout = GetDisplayLayout();
    std::vector<DxgiOutputFacts> outputs;
    for (size_t i = 0; i < layout.monitors.size(); ++i)
    {
        const MonitorForTests& monitor = layout.monitors[i];
        if (!monitor.hasMonitor || !monitor.attached)
            continue;
        outputs.push_back(
            {int(i), monitor.x, monitor.y, monitor.x + monitor.current.width, monitor.y + monitor.current.height});
    }
    return outputs;
}
