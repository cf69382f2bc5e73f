// The test master server as a process for the player tests:
//   TestMasterServer PORT-FILE ROWS-FILE
// writes its port to PORT-FILE once it listens, rewrites ROWS-FILE (one line
// per row: table, game name, port, connected players, player limit) as rows
// change, and stops on SIGTERM or SIGINT.

#include "Tests/NetworkServices/TestMasterServer.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace
{
volatile std::sig_atomic_t gStop = 0;

void Stop(int)
{
    gStop = 1;
}

std::string RowsText(const TestMasterServer& server, const std::vector<std::string>& tables)
{
    std::ostringstream out;
    for (const std::string& table : tables)
        if (const auto* rows = server.Rows(table))
            for (const TestMasterServer::Row& row : *rows)
                out << table << "|" << row.cells[1].cell.text << "|" << int(row.cells[6].cell.number) << "|"
                    << int(row.cells[2].cell.number) << "|" << int(row.cells[3].cell.number) << "\n";
    return out.str();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: TestMasterServer PORT-FILE ROWS-FILE\n");
        return 2;
    }
    std::signal(SIGTERM, Stop);
    std::signal(SIGINT, Stop);
    TestMasterServer server;
    if (!server.Start(0))
    {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    {
        std::ofstream port(std::string(argv[1]) + ".tmp");
        port << server.GetPort() << "\n";
    }
    std::rename((std::string(argv[1]) + ".tmp").c_str(), argv[1]);
    std::vector<std::string> tables;
    std::string written;
    while (!gStop)
    {
        server.Update();
        // Every table a query or a row named.
        tables.clear();
        for (const char* name : {"QueltNetworkTest"})
            tables.push_back(name);
        const std::string text = RowsText(server, tables);
        if (text != written)
        {
            std::ofstream rows(std::string(argv[2]) + ".tmp");
            rows << text;
            rows.close();
            std::rename((std::string(argv[2]) + ".tmp").c_str(), argv[2]);
            written = text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}
