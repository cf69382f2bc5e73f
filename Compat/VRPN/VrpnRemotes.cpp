/*
 * Connects the remotes to the feed: a remote splits its name into device and server, counts its
 * main-loop runs and, while its server is reachable, takes the reports due by that run and passes
 * them to its handlers. Handlers run inside mainloop, report by report, in the order they were
 * registered.
 */
#include "Compat/VRPN/VrpnRemotes.h"

#include "Compat/VRPN/VrpnFeed.h"

bool vrpn_Connection::connected() const
{
    return VrpnFeed::IsServerReachable(m_Server);
}

namespace
{
std::string DevicePart(const char* name)
{
    const std::string text = name != nullptr ? name : "";
    const size_t at = text.rfind('@');
    return at == std::string::npos ? text : text.substr(0, at);
}

std::string ServerPart(const char* name)
{
    const std::string text = name != nullptr ? name : "";
    const size_t at = text.rfind('@');
    return at == std::string::npos ? std::string() : text.substr(at + 1);
}
} // namespace

// m_Connection is built from m_Server, which works because the class declares m_Server first. The
// body loads the environment file, so its servers and reports are in place before the first
// mainloop.
vrpn_BaseRemote::vrpn_BaseRemote(const char* name)
    : m_Device(DevicePart(name)), m_Server(ServerPart(name)), m_Connection(m_Server)
{
    VrpnFeed::LoadFeedFromEnvironmentOnce();
}

void vrpn_BaseRemote::mainloop()
{
    // Counted even without a connection, so reports that fell due meanwhile arrive together on the
    // first connected run.
    ++m_Loops;
    // Reports reach a remote only over a live connection.
    if (connectionPtr() != nullptr && m_Connection.connected())
        Deliver(m_Loops);
}

vrpn_Analog_Remote::vrpn_Analog_Remote(const char* name) : vrpn_BaseRemote(name) {}

int vrpn_Analog_Remote::register_change_handler(void* userdata, vrpn_ANALOGCHANGEHANDLER handler)
{
    if (handler == nullptr)
        return -1;
    m_Handlers.emplace_back(handler, userdata);
    return 0;
}

void vrpn_Analog_Remote::Deliver(uint64_t loop)
{
    // Taking removes the reports from the feed, so those due while no handler is registered are
    // dropped.
    for (const vrpn_ANALOGCB& report : VrpnFeed::TakeAnalog(m_Device, m_Server, loop))
        for (const auto& [handler, userdata] : m_Handlers)
            handler(userdata, report);
}

vrpn_Button_Remote::vrpn_Button_Remote(const char* name) : vrpn_BaseRemote(name) {}

int vrpn_Button_Remote::register_change_handler(void* userdata, vrpn_BUTTONCHANGEHANDLER handler)
{
    if (handler == nullptr)
        return -1;
    m_Handlers.emplace_back(handler, userdata);
    return 0;
}

void vrpn_Button_Remote::Deliver(uint64_t loop)
{
    for (const vrpn_BUTTONCB& report : VrpnFeed::TakeButton(m_Device, m_Server, loop))
        for (const auto& [handler, userdata] : m_Handlers)
            handler(userdata, report);
}

vrpn_Tracker_Remote::vrpn_Tracker_Remote(const char* name) : vrpn_BaseRemote(name) {}

int vrpn_Tracker_Remote::register_change_handler(void* userdata, vrpn_TRACKERCHANGEHANDLER handler, int sensor)
{
    // kAllSensors is -1 and the lowest value accepted; -2 is refused.
    if (handler == nullptr || sensor < kAllSensors)
        return -1;
    m_Handlers.push_back({handler, userdata, sensor});
    return 0;
}

void vrpn_Tracker_Remote::Deliver(uint64_t loop)
{
    for (const vrpn_TRACKERCB& report : VrpnFeed::TakeTracker(m_Device, m_Server, loop))
        for (const Handler& h : m_Handlers)
            if (h.sensor == kAllSensors || h.sensor == report.sensor)
                h.handler(h.userdata, report);
}
