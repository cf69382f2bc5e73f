/*
 * Accepting, reading and handling run on background threads while the test's own thread asks for
 * URLs and counts. The accept loop hands a new socket to a thread, which reads the whole request,
 * records it and then calls the handler with a Connection to answer on. Open sockets, threads and
 * recorded requests are shared under one mutex; the stop flag and the counter are atomics. Waits
 * for input poll in steps of 20 ms, so a stop is soon noticed and the destructor can join the
 * threads. Handlers may run at the same time, so state they capture needs its own locking.
 */
#pragma once
// A small HTTP/1.1 server for the web tests: listens on 127.0.0.1 at a port
// the system picks, serves each connection on a thread of its own with the
// test's handler, and answers one request per connection ("Connection:
// close"). The handler may also write raw bytes, to play a broken server.
// Test code only.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class WebTestServer
{
public:
    struct Request
    {
        std::string method, target;
        // Names in lower case; a repeated name keeps its last value.
        std::map<std::string, std::string> headers;
        std::string body;
        // Gives an empty string for a missing header as well as for an empty one; HasHeader tells
        // the two apart. The name has to be passed in lower case, as the keys are stored that way.
        std::string Header(const std::string& lowerName) const
        {
            auto it = headers.find(lowerName);
            return it == headers.end() ? std::string() : it->second;
        }
        bool HasHeader(const std::string& lowerName) const { return headers.count(lowerName) != 0; }
    };

    class Connection
    {
    public:
        // Borrows both: Serve closes the socket after the handler returns, so a handler must not
        // keep the Connection beyond its call.
        Connection(int fd, const std::atomic<bool>& stopping) : m_Fd(fd), m_Stopping(stopping) {}
        bool Send(const std::string& bytes)
        {
            size_t sent = 0;
            while (sent < bytes.size())
            {
                // send may take only part of the bytes, hence the loop. Without MSG_NOSIGNAL,
                // writing to a client that has gone would raise SIGPIPE and end the test process.
                const ssize_t n = ::send(m_Fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    return false;
                sent += size_t(n);
            }
            return true;
        }
        // A whole response with its length; extra header lines end in CRLF.
        bool Respond(int status, const std::string& body, const std::string& extraHeaders = std::string(),
                     const char* reason = "OK")
        {
            // The empty line after extraHeaders ends the head, so extraHeaders may be empty but
            // must not end in a blank line of its own. A body "abc" gives Content-Length: 3.
            return Send("HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body);
        }
        // Waits until the client closes or the server stops (at most ms).
        void WaitForClose(int ms)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            char scratch[256];
            while (!m_Stopping.load() && std::chrono::steady_clock::now() < end)
            {
                pollfd p{m_Fd, POLLIN, 0};
                if (::poll(&p, 1, 20) > 0)
                {
                    // Bytes that still arrive are thrown away; 0 means the client closed and a
                    // negative result an error, and both end the wait.
                    if (::recv(m_Fd, scratch, sizeof(scratch), 0) <= 0)
                        return;
                }
            }
        }
        // For handlers that run long: the destructor waits for them, so they should return once
        // this is true.
        bool Stopping() const { return m_Stopping.load(); }

    private:
        int m_Fd;
        const std::atomic<bool>& m_Stopping;
    };

    typedef std::function<void(const Request&, Connection&)> Handler;

    explicit WebTestServer(Handler handler) : m_Handler(std::move(handler))
    {
        m_Listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(m_Listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port; getsockname below reads the choice back into
        // address.
        address.sin_port = 0;
        ::bind(m_Listen, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(m_Listen, 128);
        socklen_t length = sizeof(address);
        ::getsockname(m_Listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_Port = ntohs(address.sin_port);
        // Started last, when the socket listens and m_Port is set. The members declared after
        // m_Acceptor are already constructed here, as the constructor's body runs after all member
        // initialisers.
        m_Acceptor = std::thread([this] { AcceptLoop(); });
    }

    ~WebTestServer()
    {
        m_Stopping.store(true);
        // The acceptor goes first: after this join no socket or thread is added, so m_Threads can
        // be walked below without the lock.
        m_Acceptor.join();
        {
            // Shutting the sockets down wakes threads blocked in send or recv. The lock is
            // released before the joins, because Serve takes it on its way out and would otherwise
            // wait for ever.
            std::lock_guard<std::mutex> guard(m_Lock);
            for (int fd : m_Open)
                ::shutdown(fd, SHUT_RDWR);
        }
        for (std::thread& t : m_Threads)
            t.join();
        ::close(m_Listen);
    }

    int Port() const { return m_Port; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }
    int RequestCount() const { return m_Requests.load(); }
    std::vector<Request> Requests() const
    {
        // Returns a copy made under the lock, so the caller can read it while other connections
        // are still being recorded.
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Seen;
    }

private:
    void AcceptLoop()
    {
        while (!m_Stopping.load())
        {
            // The timeout lets the loop look at m_Stopping again; a plain accept would block until
            // another client came.
            pollfd p{m_Listen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept(m_Listen, nullptr, nullptr);
            if (fd < 0)
                continue;
            std::lock_guard<std::mutex> guard(m_Lock);
            // Stored before the thread starts, and under the lock, so that Serve finds the socket
            // in m_Open when it erases it.
            m_Open.push_back(fd);
            m_Threads.emplace_back([this, fd] { Serve(fd); });
        }
    }

    // Reads until the text holds the marker; false on end or stop.
    bool ReadUntil(int fd, std::string& data, const char* marker, size_t limit)
    {
        char buffer[4096];
        // Searches the whole text again after each read, so a marker split over two reads is
        // found. Bytes behind the marker stay in data for the caller. The limit is checked before
        // a read, so data may pass it by up to one buffer.
        while (data.find(marker) == std::string::npos)
        {
            if (data.size() > limit || m_Stopping.load())
                return false;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0)
                return false;
            data.append(buffer, size_t(n));
        }
        return true;
    }

    bool ReadCount(int fd, std::string& data, size_t count)
    {
        char buffer[4096];
        // Bytes read earlier count too: if data already holds enough, the socket is not touched.
        // It may end up with more than count bytes.
        while (data.size() < count)
        {
            if (m_Stopping.load())
                return false;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0)
                return false;
            data.append(buffer, size_t(n));
        }
        return true;
    }

    bool ReadRequest(int fd, Connection& connection, Request& request)
    {
        std::string data;
        if (!ReadUntil(fd, data, "\r\n\r\n", 1 << 20))
            return false;
        const size_t headEnd = data.find("\r\n\r\n");
        const std::string head = data.substr(0, headEnd);
        // The first bytes of the body may have come with the head; they are kept here and the body
        // reads below add to them.
        std::string rest = data.substr(headEnd + 4);
        size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        const size_t s1 = first.find(' ');
        const size_t s2 = first.find(' ', s1 + 1);
        request.method = first.substr(0, s1);
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from
        // 4 on: "/a".
        request.target = first.substr(s1 + 1, s2 - s1 - 1);
        // Without header lines the head has no CRLF, and starting at its end skips the loop.
        size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size())
        {
            size_t end = head.find("\r\n", pos);
            if (end == std::string::npos)
                end = head.size();
            const std::string line = head.substr(pos, end - pos);
            const size_t colon = line.find(':');
            if (colon != std::string::npos)
            {
                std::string name = line.substr(0, colon);
                std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
                size_t v = colon + 1;
                while (v < line.size() && line[v] == ' ')
                    ++v;
                request.headers[name] = line.substr(v);
            }
            pos = end + 2;
        }
        // Has to go out before the body is read: a client that sent this header holds the body
        // back while it waits for the answer.
        if (request.Header("expect") == "100-continue")
            connection.Send("HTTP/1.1 100 Continue\r\n\r\n");
        if (request.Header("transfer-encoding") == "chunked")
        {
            for (;;)
            {
                if (!ReadUntil(fd, rest, "\r\n", 1 << 20))
                    return false;
                const size_t e = rest.find("\r\n");
                // The size line is hexadecimal. For "5\r\nhello\r\n" the size is 5: 7 bytes are
                // awaited, 5 go to the body and 7 are erased with the closing CRLF. The chunk of
                // size 0 still takes its CRLF and then ends the loop.
                const size_t size = std::stoul(rest.substr(0, e), nullptr, 16);
                rest.erase(0, e + 2);
                if (!ReadCount(fd, rest, size + 2))
                    return false;
                request.body.append(rest, 0, size);
                rest.erase(0, size + 2);
                if (size == 0)
                    break;
            }
        }
        else if (request.HasHeader("content-length"))
        {
            const size_t length = std::stoul(request.Header("content-length"));
            if (!ReadCount(fd, rest, length))
                return false;
            request.body = rest.substr(0, length);
        }
        return true;
    }

    void Serve(int fd)
    {
        Connection connection(fd, m_Stopping);
        Request request;
        if (ReadRequest(fd, connection, request))
        {
            {
                std::lock_guard<std::mutex> guard(m_Lock);
                // Recorded and counted before the handler runs, so a client that has its response
                // already finds the request in both. A request that was not read to its end is
                // neither recorded nor handled.
                m_Seen.push_back(request);
            }
            m_Requests.fetch_add(1);
            m_Handler(request, connection);
        }
        // Held until the socket is closed: the destructor shuts down what m_Open lists, and a
        // number closed but still listed could by then belong to another socket.
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Open.erase(std::find(m_Open.begin(), m_Open.end(), fd));
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }

    Handler m_Handler;
    int m_Listen = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stopping{false};
    std::atomic<int> m_Requests{0};
    std::thread m_Acceptor;
    // Guards m_Open, m_Threads and m_Seen; mutable so that the const Requests can lock it.
    mutable std::mutex m_Lock;
    std::vector<int> m_Open;
    // Finished threads stay here until the destructor joins them.
    std::vector<std::thread> m_Threads;
    std::vector<Request> m_Seen;
};
