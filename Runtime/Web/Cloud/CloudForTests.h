#pragma once
// Tests of the cloud services: a temporary persistent data folder behind
// the application platform, clocks the test moves, deletions the test makes
// fail (the tests run as root, so permissions cannot), and a manager in its
// context slot. Test code only.

#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Player/Services/IApplicationPlatform.h"
#include "Runtime/Web/Cloud/CloudPlatform.h"
#include "Runtime/Web/Cloud/CloudServiceHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace CloudForTests
{
class TestPlatform : public ICloudPlatform, public IApplicationPlatform
{
public:
    double SecondsSinceStartup() override { return startup.load(); }
    uint64_t WallClockSeconds() override { return wall.load(); }
    bool DeleteFolder(const char* path) override
    {
        if (Refuses(path))
            return false;
        return ICloudPlatform::DeleteFolder(path);
    }
    bool DeleteFile(const char* path) override
    {
        if (Refuses(path))
            return false;
        return ICloudPlatform::DeleteFile(path);
    }
    bool IsFileLocked(const char* path) override
    {
        std::lock_guard<std::mutex> guard(lock);
        return locked.count(std::filesystem::path(path).filename().string()) != 0 || ICloudPlatform::IsFileLocked(path);
    }
    QueltStr GetPersistentDataPath() override { return QueltStr(persistent.c_str()); }

    // Deletions of paths whose last part is listed fail.
    void RefuseDeletion(const std::string& lastPart)
    {
        std::lock_guard<std::mutex> guard(lock);
        refused.insert(lastPart);
    }
    void AllowDeletion()
    {
        std::lock_guard<std::mutex> guard(lock);
        refused.clear();
    }
    void MarkLocked(const std::string& lastPart)
    {
        std::lock_guard<std::mutex> guard(lock);
        locked.insert(lastPart);
    }

    std::atomic<double> startup{1000.0};
    std::atomic<uint64_t> wall{1700000000};
    std::string persistent;

private:
    bool Refuses(const char* path)
    {
        std::lock_guard<std::mutex> guard(lock);
        return refused.count(std::filesystem::path(path).filename().string()) != 0;
    }
    std::mutex lock;
    std::set<std::string> refused;
    std::set<std::string> locked;
};

// A folder of its own under the system's temporary folder, gone afterwards.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "cloud-XXXXXX").string();
        path = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~TemporaryFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    std::string path;
};

inline std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

// Waits (at most 20 s) until the condition holds.
inline bool WaitUntil(const std::function<bool()>& condition, int seconds = 20)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The platform installed, a manager in slot 20, and a persistent folder.
class CloudTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        platform.persistent = folder.path;
        SetCloudPlatform(&platform);
        SetApplicationPlatform(&platform);
        m_SavedManager = FindManagerInContext(ManagerContext::kCloudWebServicesManager);
        manager = static_cast<CloudWebServicesManager*>(
            Object::Produce(ClassID(CloudWebServicesManager), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(ManagerContext::kCloudWebServicesManager, manager);
    }
    void TearDown() override
    {
        DestroySingleObject(manager);
        SetManagerInContext(ManagerContext::kCloudWebServicesManager, m_SavedManager);
        SetApplicationPlatform(nullptr);
        SetCloudPlatform(nullptr);
    }
    std::string ServiceFolder(const char* project = "project") const
    {
        return folder.path + "/Quelt/" + project + "/Analytics";
    }
    std::string Archived(const char* project = "project") const { return ServiceFolder(project) + "/ArchivedEvents"; }

    TemporaryFolder folder;
    TestPlatform platform;
    CloudWebServicesManager* manager = nullptr;

private:
    Object* m_SavedManager = nullptr;
};
} // namespace CloudForTests
