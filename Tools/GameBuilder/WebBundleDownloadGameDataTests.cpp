// A bundle from the bundle writer, downloaded from a server on 127.0.0.1
// through a web request whose asset bundle handler streams it into a load
// on the request's worker; the bundle is taken on the main thread.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/AssetBundle/AssetBundle.h"
#include "Runtime/Player/Unloading/UnloadAssetBundle.h"
#include "Runtime/Web/QueltWebRequest.h"
#include "Runtime/Web/WebTestServer.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/GameBuilder/BundleBuilder.h"
#include "Tools/GameBuilder/BundleBytesForTests.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace
{
class WebBundleDownloadTest : public GameDataTest
{
protected:
    void SetUp() override
    {
        GameDataTest::SetUp();
        m_Folder = std::filesystem::temp_directory_path() /
                   ("webbundle-" + std::to_string(::getpid()) + "-" +
                    std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(m_Folder);
        const std::string path = (m_Folder / "props.bundle").string();
        {
            GameBuilder builder;
            BundleBuilder bundle(builder, "props", "CAB-props");
            Quelt::GameObject& rock = builder.CreateGameObject("rock");
            bundle.Place(rock, 5);
            bundle.AddAsset("assets/rock.prefab", rock.GetInstanceID(), {rock.GetInstanceID()});
            QueltStr error;
            ASSERT_TRUE(bundle.Write(path.c_str(), {}, &error)) << error.c_str();
        }
        const std::vector<uint8_t> bytes = ReadFileBytes(path);
        m_Bundle.assign(bytes.begin(), bytes.end());
        InitializeWebRequestSystem();
        CreateWebRequestJobQueue();
    }
    void TearDown() override
    {
        ShutdownWebRequestSystem();
        std::filesystem::remove_all(m_Folder);
        GameDataTest::TearDown();
    }

    // Sends the request with a bundle handler and waits for it to end.
    static void Run(QueltWebRequest* request)
    {
        WebRequestAsyncOperation* operation = request->Begin();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!operation->IsDone() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(operation->IsDone());
        UpdateWebRequests();
        operation->Release();
    }

    std::filesystem::path m_Folder;
    std::string m_Bundle;
};
} // namespace

TEST_F(WebBundleDownloadTest, ABundleStreamsInAndIsTakenOnTheMainThread)
{
    WebTestServer server(
        [&](const WebTestServer::Request& r, WebTestServer::Connection& c)
        {
            if (r.target == "/props.bundle")
                c.Respond(200, m_Bundle);
            else
                c.Respond(200, "Not a bundle: just text that no archive reader takes for one");
        });
    QueltWebRequest* request = CreateWebRequest();
    request->SetUrl(server.Url("/props.bundle"));
    DownloadHandlerAssetBundle* handler =
        QUELT_NEW(DownloadHandlerAssetBundle, kMemWebRequest)(server.Url("/props.bundle"), 0, nullptr);
    request->SetDownloadHandler(handler);
    Run(request);
    EXPECT_EQ(request->GetState(), kWebRequestStateDone) << request->GetErrorText();
    EXPECT_EQ(handler->GetStage(), 2);
    EXPECT_EQ(handler->GetReceivedBytes(), m_Bundle.size());
    AssetBundle* bundle = handler->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(handler->GetStage(), 3);
    EXPECT_EQ(handler->GetAssetBundle(), bundle) << "taken once, then kept";
    request->Destroy();
    handler->Release();
    UnloadAssetBundle(bundle, true);

    // Bytes that are no bundle: the stream fails, either while it is fed
    // (the loader has already read what it took for a header) or when it is
    // finished; which one comes first is the loader's thread's timing.
    // Either way the handler fails, logs, gives no bundle, and the request
    // fails with an error the script reads.
    LogCapture log;
    QueltWebRequest* bad = CreateWebRequest();
    bad->SetUrl(server.Url("/text"));
    DownloadHandlerAssetBundle* badHandler =
        QUELT_NEW(DownloadHandlerAssetBundle, kMemWebRequest)(server.Url("/text"), 0, nullptr);
    bad->SetDownloadHandler(badHandler);
    Run(bad);
    EXPECT_EQ(bad->GetState(), kWebRequestStateFailed);
    EXPECT_EQ(bad->GetError(), kWebErrorNotAnAssetBundle);
    EXPECT_STREQ(bad->GetErrorText(), "Received data is not a valid asset bundle");
    EXPECT_EQ(badHandler->GetStage(), -1);
    EXPECT_EQ(badHandler->GetAssetBundle(), nullptr);
    EXPECT_TRUE(log.Contains("Error while downloading Asset Bundle: "));
    bad->Destroy();
    badHandler->Release();
}
