#pragma once
// A stand-in for the client side of VRPN: remotes of analog, button and
// tracker devices named "device@server", each polled by its main loop, which
// hands the reports that arrived since the last poll to the registered
// change handlers. There is no network here: a server is a name that the
// stand-in knows as reachable, and its devices' reports come from the feed
// (VrpnFeed.h), queued by tests or read from a report file. Main thread only,
// like the remotes of the real library.

#include <cstdint>
#include <string>
#include <vector>

constexpr int kVrpnChannelMax = 128;

struct vrpn_ANALOGCB
{
    int32_t num_channel;
    double channel[kVrpnChannelMax];
};

struct vrpn_BUTTONCB
{
    int32_t button;
    int32_t state;
};

struct vrpn_TRACKERCB
{
    int32_t sensor;
    double pos[3];
    double quat[4];
};

typedef void (*vrpn_ANALOGCHANGEHANDLER)(void* userdata, const vrpn_ANALOGCB& info);
typedef void (*vrpn_BUTTONCHANGEHANDLER)(void* userdata, const vrpn_BUTTONCB& info);
typedef void (*vrpn_TRACKERCHANGEHANDLER)(void* userdata, const vrpn_TRACKERCB& info);

// The link of a remote to its server: connected while the server is known
// as reachable.
class vrpn_Connection
{
public:
    explicit vrpn_Connection(std::string server) : m_Server(std::move(server)) {}
    bool connected() const;
    bool doing_okay() const { return true; }
    const std::string& server() const { return m_Server; }

private:
    std::string m_Server;
};

// What the three remotes share: the name split at its last "@" into device
// and server, the connection, and the count of main-loop runs (reports are
// scheduled against it).
class vrpn_BaseRemote
{
public:
    explicit vrpn_BaseRemote(const char* name);
    virtual ~vrpn_BaseRemote() = default;
    vrpn_BaseRemote(const vrpn_BaseRemote&) = delete;
    vrpn_BaseRemote& operator=(const vrpn_BaseRemote&) = delete;

    // Null when the name has no server part.
    vrpn_Connection* connectionPtr() { return m_Server.empty() ? nullptr : &m_Connection; }
    const std::string& device() const { return m_Device; }
    const std::string& server() const { return m_Server; }
    void mainloop();

protected:
    virtual void Deliver(uint64_t loop) = 0;

    std::string m_Device;
    std::string m_Server;
    vrpn_Connection m_Connection;
    uint64_t m_Loops = 0;
};

class vrpn_Analog_Remote : public vrpn_BaseRemote
{
public:
    explicit vrpn_Analog_Remote(const char* name);
    int register_change_handler(void* userdata, vrpn_ANALOGCHANGEHANDLER handler);

private:
    void Deliver(uint64_t loop) override;
    std::vector<std::pair<vrpn_ANALOGCHANGEHANDLER, void*>> m_Handlers;
};

class vrpn_Button_Remote : public vrpn_BaseRemote
{
public:
    explicit vrpn_Button_Remote(const char* name);
    int register_change_handler(void* userdata, vrpn_BUTTONCHANGEHANDLER handler);

private:
    void Deliver(uint64_t loop) override;
    std::vector<std::pair<vrpn_BUTTONCHANGEHANDLER, void*>> m_Handlers;
};

class vrpn_Tracker_Remote : public vrpn_BaseRemote
{
public:
    static constexpr int kAllSensors = -1;

    explicit vrpn_Tracker_Remote(const char* name);
    // A handler for one sensor, or for every sensor with kAllSensors.
    int register_change_handler(void* userdata, vrpn_TRACKERCHANGEHANDLER handler, int sensor = kAllSensors);

private:
    struct Handler
    {
        vrpn_TRACKERCHANGEHANDLER handler;
        void* userdata;
        int sensor;
    };
    void Deliver(uint64_t loop) override;
    std::vector<Handler> m_Handlers;
};
