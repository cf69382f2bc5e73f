#pragma once
// A master server of our own for tests, on 127.0.0.1: game servers register
// rows of their game type's table (76, answered with 200), clients query a
// table (75, answered with 78 or 79), a row's owner removes it (77) and a
// leaving server's rows go. Cells 0 to 3 are the server's (row, address,
// owner port, update time) and cell 12 the owner's GUID. The clock is the
// test's. Single-threaded: Update services the socket.

#include "Compat/RakNet/LightweightDatabase.h"
#include "Compat/RakNet/RakPeer.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class TestMasterServer
{
public:
    struct Row
    {
        uint32_t id = 0;
        RakNet::SystemAddress owner;
        std::string guid;
        double updated = 0;
        std::vector<RakNet::DatabaseCellUpdate> cells; // the host's eight, in column order
    };

    explicit TestMasterServer(std::function<double()> clock = nullptr);
    ~TestMasterServer();
    // Port 0 takes a free one; false when it cannot be bound.
    bool Start(unsigned short port = 0);
    unsigned short GetPort() const;
    void Update();

    const std::vector<Row>* Rows(const std::string& table) const;
    // Tells a connected system to go elsewhere (201), or gives it a text (202).
    bool SendRedirect(const RakNet::SystemAddress& to, const RakNet::SystemAddress& master,
                      const RakNet::SystemAddress& facilitator);
    bool SendText(const RakNet::SystemAddress& to, const std::string& text);
    // Called with each refusal's reason.
    void SetRefusalSink(std::function<void(const std::string&)> sink) { m_Refused = std::move(sink); }
    const std::vector<RakNet::SystemAddress>& Clients() const { return m_Clients; }

private:
    void Handle(const RakNet::Packet& packet);
    void Query(RakNet::BitStream& in, const RakNet::SystemAddress& from);
    void UpdateRow(RakNet::BitStream& in, const RakNet::Packet& packet);
    void RemoveRow(RakNet::BitStream& in, const RakNet::SystemAddress& from);
    void Refuse(const RakNet::SystemAddress& to, const std::string& reason);

    RakNet::RakPeerInterface m_Peer;
    std::function<double()> m_Clock;
    std::map<std::string, std::vector<Row>> m_Tables;
    std::vector<RakNet::SystemAddress> m_Clients;
    uint32_t m_NextRow = 1;
    std::function<void(const std::string&)> m_Refused;
};
