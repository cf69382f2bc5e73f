/*
 * Turns the display layout into plain output records and derives from them the time between two
 * refreshes. Both functions read the layout afresh at each call, so a later layout change shows in
 * the next result.
 */
#include "Compat/DXGI/DXGILayoutFacts.h"

#include "Compat/Win32/Win32Monitors.h"

std::vector<DxgiOutputFacts> GetDxgiOutputFactsOfLayout()
{
    const DisplayLayoutForTests layout = GetDisplayLayout();
    std::vector<DxgiOutputFacts> outputs;
    for (size_t i = 0; i < layout.monitors.size(); ++i)
    {
        const MonitorForTests& monitor = layout.monitors[i];
        // The same test as the adapter's EnumOutputs, which keeps both lists in step.
        if (!monitor.hasMonitor || !monitor.attached)
            continue;
        DxgiOutputFacts facts;
        facts.device = int(i);
        facts.left = monitor.x;
        facts.top = monitor.y;
        facts.right = monitor.x + monitor.current.width;
        facts.bottom = monitor.y + monitor.current.height;
        facts.refreshNumerator = monitor.current.frequency;
        facts.refreshDenominator = monitor.current.denominator;
        facts.primary = monitor.primary;
        outputs.push_back(facts);
    }
    return outputs;
}

double GetDxgiRefreshPeriodOfLayout()
{
    const std::vector<DxgiOutputFacts> outputs = GetDxgiOutputFactsOfLayout();
    const DxgiOutputFacts* chosen = outputs.empty() ? nullptr : &outputs[0];
    for (const DxgiOutputFacts& output : outputs)
        if (output.primary)
        {
            chosen = &output;
            break;
        }
    // Checked before the division, so a zero denominator never reaches it.
    if (chosen == nullptr || chosen->refreshNumerator <= 0 || chosen->refreshDenominator <= 0)
        return 1.0 / 60.0;
    // A mode of 60000 / 1001 gives about 59.94 Hz, a period of about 0.01668 seconds.
    const double rate = double(chosen->refreshNumerator) / double(chosen->refreshDenominator);
    // Rates a display can not have are no rate.
    return rate >= 1.0 && rate <= 1000.0 ? 1.0 / rate : 1.0 / 60.0;
}
