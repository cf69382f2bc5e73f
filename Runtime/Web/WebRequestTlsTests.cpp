// HTTPS against a server on 127.0.0.1 with a certificate the test makes:
// libcurl verifies the peer, so a certificate no authority signed fails.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Web/QueltWebRequest.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// Serves TLS handshakes with a fresh self-signed certificate for
// "127.0.0.1", answering "200 OK" to whoever completes one.
class SelfSignedServer
{
public:
    // When this returns the socket is listening and the port is known, so Url() can be used at
    // once; a client that connects before Serve polls waits in the listen queue.
    SelfSignedServer()
    {
        EVP_PKEY* key = EVP_RSA_gen(2048);
        X509* cert = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Valid from a minute ago until an hour ahead, so the dates give no reason to refuse it
        // and only the missing authority does.
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        // Issuer equal to subject, signed with its own key, is what makes it self-signed. The
        // signature covers the fields above, so it comes last.
        X509_set_issuer_name(cert, name);
        X509_sign(cert, key, EVP_sha256());
        m_Context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(m_Context, cert);
        SSL_CTX_use_PrivateKey(m_Context, key);
        // The context holds its own references to both, so these can go.
        X509_free(cert);
        EVP_PKEY_free(key);

        m_Listen = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, which lets the kernel pick a free one; getsockname then tells which.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_Listen, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(m_Listen, 16);
        socklen_t length = sizeof(address);
        ::getsockname(m_Listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_Port = ntohs(address.sin_port);
        // Started last, since Serve reads m_Context and m_Listen without a lock.
        m_Thread = std::thread([this] { Serve(); });
    }
    // The thread is joined before the socket and the context go, because Serve uses both until it
    // returns.
    ~SelfSignedServer()
    {
        m_Stopping.store(true);
        m_Thread.join();
        ::close(m_Listen);
        SSL_CTX_free(m_Context);
    }
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(m_Port) + "/"; }

private:
    void Serve()
    {
        while (!m_Stopping.load())
        {
            // Waits 20 ms at most, so m_Stopping is looked at again even when nobody connects; a
            // plain accept would block the join.
            pollfd p{m_Listen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept(m_Listen, nullptr, nullptr);
            if (fd < 0)
                continue;
            // A client that connects and then stays silent holds a read for 2 seconds at most, and
            // with it the destructor's join.
            timeval timeout{2, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
            SSL* ssl = SSL_new(m_Context);
            SSL_set_fd(ssl, fd);
            // A client that rejects the certificate breaks off the handshake, so this is not 1 and
            // no reply is sent.
            if (SSL_accept(ssl) == 1)
            {
                char buffer[4096];
                SSL_read(ssl, buffer, sizeof(buffer));
                const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
                SSL_write(ssl, reply, int(sizeof(reply) - 1));
                SSL_shutdown(ssl);
            }
            // SSL_set_fd leaves the descriptor with the caller, so it is closed separately.
            SSL_free(ssl);
            ::close(fd);
        }
    }

    SSL_CTX* m_Context = nullptr;
    int m_Listen = -1;
    int m_Port = 0;
    // Set by the test's thread, read by the server's.
    std::atomic<bool> m_Stopping{false};
    std::thread m_Thread;
};
} // namespace

TEST(QueltWebRequestTls, ASelfSignedCertificateFailsVerification)
{
    InitializeWebRequestSystem();
    // In the player a graphics start-up callback does this; here it is called by hand, before
    // Begin needs the queue.
    CreateWebRequestJobQueue();
    {
        // The inner scope ends the server before the web request system shuts down.
        SelfSignedServer server;
        QueltWebRequest* request = CreateWebRequest();
        request->SetUrl(server.Url());
        WebRequestAsyncOperation* operation = request->Begin();
        // A transfer that hangs fails the test after 20 seconds instead of blocking the run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!operation->IsDone() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(operation->IsDone());
        // 7.38 named it a certificate (23) or CA (25) failure; 7.88 has one
        // result for an untrusted peer, which maps to 25.
        EXPECT_EQ(request->GetError(), 25) << request->GetErrorText();
        EXPECT_STREQ(request->GetErrorText(), "SSL CA certificate error");
        // No player loop runs here, so the frame hook is called by hand once the operation is
        // done, before both objects are given up.
        UpdateWebRequests();
        operation->Release();
        request->Destroy();
    }
    ShutdownWebRequestSystem();
}
