// The stream list without real bundles: which first bytes start a stream,
// and bytes that only look like an archive failing without a hang, fed by
// the download's own std::thread while the test polls.
#include "Runtime/Web/WWWAssetBundleStream.h"
#include "Runtime/Web/WWWCurl.h"
#include "Runtime/Web/WebTestServer.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

TEST(WWWAssetBundleStream, OnlyAWholeSignatureWithItsZeroBeginsAnArchive)
{
    struct
    {
        // Built with explicit lengths where zeros are embedded, since a plain literal would end at
        // the first one: "QueltFS", four zeros and one more byte make 12.
        std::string bytes;
        bool archive;
    } cases[] = {
        {std::string("QueltFS\0\0\0\0\x06", 12), true},
        {std::string("QueltWeb\0\0\0\0\x03", 13), true},
        {std::string("QueltRaw\0", 9), true},
        {std::string("QueltFS", 7), false},
        {std::string("QueltFSx\0", 9), false},
        {std::string("QueltArchive\0", 13), false},
        {"<html>", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.archive, BeginsAssetBundleArchive(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()))
            << c.bytes;
}

TEST(WWWAssetBundleStream, BytesThatOnlyLookLikeAnArchiveFailTheStreamAndEndTheDownload)
{
    // The 8 signature bytes are enough to get a stream created; the 5000 that follow are no
    // archive, so the failure has to come from the stream itself.
    const std::string fake = std::string("QueltFS\0", 8) + std::string(5000, 'z');
    WebTestServer server([&](const WebTestServer::Request&, WebTestServer::Connection& c) { c.Respond(200, fake); });
    // Counts are compared with this starting value, so streams left by other tests do not matter.
    const int before = CountWWWAssetBundleStreams();
    LogCapture log;
    WWWCurl* www = CreateWWW(server.Url("/fake.bundle").c_str(), nullptr, -1, {});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Plays the part of the player loop. The 20 second limit turns a hang into a failed assertion
    // below.
    while (!www->IsDone() && std::chrono::steady_clock::now() < deadline)
    {
        UpdateWWWAssetBundleStreams();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(www->IsDone());
    www->BlockUntilDone();
    ASSERT_NE(nullptr, www->GetAssetBundleStream());
    EXPECT_TRUE(www->GetAssetBundleStream()->HasError());
    ASSERT_NE(nullptr, www->GetError());
    EXPECT_NE(std::string(www->GetError()).find(" URL: " + server.Url("/fake.bundle")), std::string::npos)
        << www->GetError();
    EXPECT_EQ(before + 1, CountWWWAssetBundleStreams()) << "a failed stream stays listed while its download lives";
    EXPECT_EQ(nullptr, www->GetAssetBundle());
    www->Lock();
    // The failed stream does not cost the download its bytes: all 5008 remain readable.
    EXPECT_EQ(fake.size(), www->GetSize());
    www->Unlock();
    www->Release();
    // Releasing the download gives up the last reference to the stream, which unlinks it even
    // though it failed.
    EXPECT_EQ(before, CountWWWAssetBundleStreams());
}
