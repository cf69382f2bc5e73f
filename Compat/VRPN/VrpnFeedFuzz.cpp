// VRPN report files of any bytes: the reader takes a file whole or not at
// all, and remotes then deliver what it took without reading past a report.
#include "Compat/VRPN/VrpnFeed.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
void OnAnalog(void*, const vrpn_ANALOGCB& report)
{
    if (report.num_channel < 1 || report.num_channel > kVrpnChannelMax)
        std::abort();
}
void OnButton(void*, const vrpn_BUTTONCB&) {}
void OnTracker(void*, const vrpn_TRACKERCB&) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VrpnFeed::Reset();
    std::string error;
    const bool taken = VrpnFeed::LoadFeedText(reinterpret_cast<const char*>(data), size, error);
    if (taken != error.empty())
        std::abort();
    vrpn_Analog_Remote analog("Wand@rig");
    vrpn_Button_Remote button("Wand@rig");
    vrpn_Tracker_Remote tracker("Head@rig");
    analog.register_change_handler(nullptr, &OnAnalog);
    button.register_change_handler(nullptr, &OnButton);
    tracker.register_change_handler(nullptr, &OnTracker);
    for (int i = 0; i < 4; ++i)
    {
        analog.mainloop();
        button.mainloop();
        tracker.mainloop();
    }
    VrpnFeed::Reset();
    return 0;
}
