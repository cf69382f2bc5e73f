/*
 * Runs the texture creation on a worker thread while the test thread pumps main-thread jobs, then
 * checks the registered result, and also covers undecodable bytes and a direct call from the main
 * thread. Textures that were created are collected in the fixture and destroyed at tear-down.
 */
#include "Runtime/Textures/TextureFromImageData.h"

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Textures/ImageFilesForTests.h"
#include "Runtime/Textures/TextureDeviceForTests.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace ImageFilesForTests;

namespace
{
class TextureFromImageDataTest : public TextureDeviceTest
{
protected:
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        CreateJobQueueWithWorkers(2);
    }
    void TearDown() override
    {
        // Textures go first, while the job queue and the device set up by the base class still
        // exist.
        for (Texture2D* texture : m_Made)
            DestroySingleObject(texture);
        DestroyJobQueue();
        TextureDeviceTest::TearDown();
    }
    // Called on a thread of its own while this one runs main-thread jobs,
    // as the player loop does.
    Texture2D* CreateOffMainThread(const Bytes& bytes, bool nonReadable)
    {
        std::atomic<bool> finished{false};
        Texture2D* texture = nullptr;
        // The lambda captures locals by reference, so the join below must come before this
        // function returns.
        std::thread worker(
            [&]
            {
                texture = CreateTextureFromImageData(bytes.data(), bytes.size(), nonReadable);
                finished.store(true);
            });
        // A plain join here would deadlock: the worker waits for a job that only this thread runs.
        while (!finished.load())
            if (!ExecuteOneMainThreadJob())
                std::this_thread::yield();
        worker.join();
        if (texture != nullptr)
            m_Made.push_back(texture);
        return texture;
    }
    std::vector<Texture2D*> m_Made;
};
} // namespace

TEST_F(TextureFromImageDataTest, DecodesOffTheMainThreadAndFinishesOnIt)
{
    PNGLayout png;
    png.width = 6;
    png.height = 4;
    JPEGLayout jpeg;
    const struct
    {
        const char* what;
        Bytes bytes;
    } cases[] = {{"png", MakePNG(png)}, {"jpeg", MakeJPEG(jpeg)}};
    for (const auto& c : cases)
    {
        Texture2D* texture = CreateOffMainThread(c.bytes, false);
        ASSERT_NE(texture, nullptr) << c.what;
        EXPECT_NE(texture->GetInstanceID(), 0) << c.what;
        EXPECT_EQ(Object::IDToPointer(texture->GetInstanceID()), texture) << c.what;
        EXPECT_GT(texture->GetDataWidth(), 0) << c.what;
    }
    // Index 0 is the PNG, because the cases run in array order and each success is appended.
    EXPECT_EQ(m_Made[0]->GetDataWidth(), 6);
    EXPECT_EQ(m_Made[0]->GetDataHeight(), 4);
}

TEST_F(TextureFromImageDataTest, BytesThatDoNotDecodeGiveNull)
{
    const Bytes garbage = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    EXPECT_EQ(CreateOffMainThread(garbage, false), nullptr);
    Bytes truncated = MakePNG(PNGLayout());
    // Half of the file keeps the PNG signature, so this fails later than the garbage bytes can.
    truncated.resize(truncated.size() / 2);
    EXPECT_EQ(CreateOffMainThread(truncated, false), nullptr);
    // On the main thread itself the wait runs the finishing job.
    const Bytes png = MakePNG(PNGLayout());
    Texture2D* texture = CreateTextureFromImageData(png.data(), png.size(), false);
    ASSERT_NE(texture, nullptr);
    m_Made.push_back(texture);
}
