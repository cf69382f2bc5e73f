/*
 * Runs the WWW script calls through managed test methods, against a local server or a file, and
 * compares the text they return. The fixture installs the factory once the assemblies are loaded;
 * at the end it finalises the scripts' objects, uninstalls the factory and destroys the textures
 * the test made. A second fixture puts the audio module on top and takes it down first. Each keeps
 * a ready flag, so that a set-up that stopped early is not undone twice or by halves. The
 * reference-count test uses the native objects directly, without these fixtures.
 */
#include "Runtime/Web/WWWScripting.h"

#include "Runtime/Audio/AudioClip/AudioClip.h"
#include "Runtime/Audio/AudioForTests.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/Video/MovieForTests.h"
#include "Runtime/Audio/Video/MovieTexture.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntimeForTests.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Mono/TestAssemblyFolderForTests.h"
#include "Runtime/ScriptBindings/WWWBindings.h"
#include "Runtime/Textures/ImageFilesForTests.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureDeviceForTests.h"
#include "Runtime/Web/QueltWebRequest.h"
#include "Runtime/Web/WWWCurl.h"
#include "Runtime/Web/WebTestServer.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using ImageFilesForTests::Bytes;

// Script downloads from a server of the test's own on 127.0.0.1, with the
// engine and test assemblies loaded and the web module's factory in place.
// Textures that the scripts made are destroyed before the device goes.
class WWWScriptingTest : public TextureDeviceTest
{
protected:
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        // A skip here, or a failed assertion below, leaves SetUp early with m_Ready still false,
        // and TearDown then passes over the script clean-up.
        QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
        m_Assemblies = std::make_unique<TestAssemblyFolder>("wwwscripts");
        MonoManager* manager = Make<MonoManager>();
        ASSERT_TRUE(TestAssemblyFolder::Load(*manager));
        // Instance IDs of the textures that exist before the test; TearDown destroys only those
        // that are not in this set.
        for (Object* texture : LiveTextures())
            m_Before.insert(texture->GetInstanceID());
        InstallWWWScripting();
        m_Ready = true;
    }
    void TearDown() override
    {
        if (m_Ready)
        {
            // Finalising comes before uninstalling: downloads that the finaliser's thread lets go
            // are parked in a list, and uninstalling is what drains it for the last time.
            FinalizeUnreachableTestObjects();
            UninstallWWWScripting();
            for (Object* texture : LiveTextures())
                if (m_Before.count(texture->GetInstanceID()) == 0)
                    DestroySingleObject(texture);
        }
        TextureDeviceTest::TearDown();
        m_Assemblies.reset();
    }
    static std::vector<Object*> LiveTextures()
    {
        dynamic_array<Object*> found;
        Object::FindObjectsOfType(ClassID(Texture2D), found, false);
        return std::vector<Object*>(found.begin(), found.end());
    }
    // Runs a static-style call on the WWWCalls test class and gives its result as text. An
    // exception fails the expectation but does not stop the test, and a null result reads
    // "<null>", so the caller's comparison still has a string to show.
    static std::string Call(const char* method, const ScriptingArguments& arguments)
    {
        MonoException* exception = nullptr;
        MonoObject* result = CallTestMethod("WWWCalls", method, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result != nullptr ? TestString(result) : std::string("<null>");
    }
    static std::string CallWithUrl(const char* method, const std::string& url)
    {
        ScriptingArguments arguments;
        arguments.AddString(url.c_str());
        return Call(method, arguments);
    }
    // Fetch with a header array (null when absent) and no post data.
    static std::string Fetch(const std::string& url, const std::vector<const char*>* headers)
    {
        ScriptingArguments arguments;
        arguments.AddString(url.c_str());
        // The post data comes before the headers; null here makes the request a GET.
        arguments.AddArray(nullptr);
        if (headers == nullptr)
            arguments.AddArray(nullptr);
        else
        {
            std::vector<QueltStr> texts;
            for (const char* h : *headers)
                texts.push_back(h);
            arguments.AddArray(ScriptBindings::NewStringArray(texts));
        }
        return Call("Fetch", arguments);
    }

    std::unique_ptr<TestAssemblyFolder> m_Assemblies;
    std::set<int> m_Before;
    bool m_Ready = false;
};

// A server that answers each path from a table: body and extra header lines.
struct Page
{
    std::string body;
    std::string headers;
};

// The handler keeps its own copy of the table, so callers may pass a temporary. The request target
// must match a key exactly; whatever is not in the table gets a 404.
WebTestServer::Handler Serve(std::map<std::string, Page> pages)
{
    return [pages](const WebTestServer::Request& r, WebTestServer::Connection& c)
    {
        auto it = pages.find(r.target);
        if (it == pages.end())
            c.Respond(404, "missing", "", "Not Found");
        else
            c.Respond(200, it->second.body, it->second.headers);
    };
}

std::string Text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}
} // namespace

TEST_F(WWWScriptingTest, HeaderArraysGoInPairsAndALaterNameWins)
{
    WebTestServer server(Serve({{"/h", {"body", ""}}}));
    // Each case lists the flat array given to the script, then what must and must not arrive.
    // {"A", "1", "B"} holds one whole pair, so "a: 1" is sent and the unpaired "B" is dropped;
    // {"A", "1", "A", "2"} must arrive as "2".
    const struct
    {
        std::vector<const char*> headers;
        std::map<std::string, std::string> sent; // lower-case names
        std::vector<std::string> absent;
    } cases[] = {
        {{"A", "1", "B"}, {{"a", "1"}}, {"b"}},
        {{"A", "1", "A", "2"}, {{"a", "2"}}, {}},
        {{"Only"}, {}, {"only"}},
        {{}, {}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.headers.size());
        // Counted before each fetch, since the server keeps earlier cases' requests: one more
        // afterwards proves that the fetch made a single request, and that back() is this case's.
        const int before = server.RequestCount();
        EXPECT_EQ(Fetch(server.Url("/h"), &c.headers), "done|body|no error");
        const auto seen = server.Requests();
        ASSERT_EQ(int(seen.size()), before + 1);
        for (const auto& [name, value] : c.sent)
            EXPECT_EQ(seen.back().Header(name), value) << name;
        for (const std::string& name : c.absent)
            EXPECT_FALSE(seen.back().HasHeader(name)) << name;
        EXPECT_EQ(seen.back().method, "GET");
    }
    // Catches what the null elements may log, apart from the checks on the request itself.
    LogCapture log;
    EXPECT_EQ(CallWithUrl("NullHeaderElements", server.Url("/h")), "done|body|no error");
    EXPECT_EQ(server.Requests().back().Header("x-kept"), "yes");
    EXPECT_FALSE(server.Requests().back().HasHeader("")) << "a header without a name is not sent";
    // A null array sends none of the script's own.
    EXPECT_EQ(Fetch(server.Url("/h"), nullptr), "done|body|no error");
    EXPECT_EQ(server.Requests().back().Header("x-quelt-version"), "5.3.1p2");
}

TEST_F(WWWScriptingTest, PostDataMakesAPostAndNullMakesAGet)
{
    // Echoes method and body, so one string shows both how the request was sent and what it
    // carried.
    WebTestServer server([](const WebTestServer::Request& r, WebTestServer::Connection& c)
                         { c.Respond(200, r.method + ":" + r.body); });
    const uint8_t post[] = {'h', 'i'};
    // A managed byte array of two elements, filled through its element pointer: the script sees
    // "hi" and the server answers "POST:hi".
    ScriptingArrayPtr array = Scripting::NewManagedArray(GetScriptingManager().GetCommonClasses().byteClass, 1, 2);
    std::memcpy(Scripting::GetArrayElementPtr(array, 0, 1), post, 2);
    ScriptingArguments arguments;
    arguments.AddString(server.Url("/p").c_str());
    arguments.AddArray(array);
    arguments.AddArray(nullptr);
    EXPECT_EQ(Call("Fetch", arguments), "done|POST:hi|no error");
    EXPECT_EQ(Fetch(server.Url("/p"), nullptr), "done|GET:|no error");
}

TEST_F(WWWScriptingTest, EveryMemberOfADisposedDownloadSaysSo)
{
    WebTestServer server(Serve({{"/d", {"x", ""}}}));
    const std::string lines = CallWithUrl("AfterDispose", server.Url("/d"));
    const std::string expected = "System.NullReferenceException:WWW class has already been disposed.\n";
    std::string all;
    // The script method returns one line for each member it tries, 19 in all. Comparing the whole
    // text also catches a member that throws another exception or none.
    for (int i = 0; i < 19; ++i)
        all += expected;
    EXPECT_EQ(lines, all);
}

TEST_F(WWWScriptingTest, DestroyingTwiceFindsNothingTheSecondTime)
{
    WebTestServer server(Serve({{"/d", {"x", ""}}}));
    EXPECT_EQ(CallWithUrl("DestroyTwice", server.Url("/d")), "ok");
}

TEST_F(WWWScriptingTest, ACachedDownloadGivesNoBytesNorTexture)
{
    WebTestServer server(Serve({{"/bundle", {"not a bundle", ""}}}));
    LogCapture log;
    EXPECT_EQ(CallWithUrl("Cached", server.Url("/bundle")), "null|null");
    // Counting the entries, rather than looking for one, shows that each of the two refused reads
    // logs its own error.
    int errors = 0;
    for (const LogCapture::Entry& entry : log.Entries())
        if (entry.text.find("WWWCached data can only be accessed using the assetBundle property!") != std::string::npos)
            ++errors;
    EXPECT_EQ(errors, 2) << "one for bytes, one for the texture";
}

TEST_F(WWWScriptingTest, GetURLReadsFilesAtOnceAndUnfinishedDownloadsAsEmpty)
{
    namespace fs = std::filesystem;
    const fs::path file = m_Assemblies->Path() / "page.txt";
    std::ofstream(file, std::ios::binary) << "file text\nwith two lines";
    EXPECT_EQ(CallWithUrl("GetURL", "file://" + file.string()), "text:file text\nwith two lines");

    // The server holds its answer until the test has its result.
    std::atomic<bool> answered{false};
    WebTestServer server(
        [&](const WebTestServer::Request&, WebTestServer::Connection& c)
        {
            // The wait is bounded: 400 sleeps of 5 ms, about two seconds, or less once the test
            // has its result or the server is stopping. A GetURL that waited for the answer would
            // get "late" and fail the comparison instead of hanging.
            for (int i = 0; i < 400 && !answered.load() && !c.Stopping(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            c.Respond(200, "late");
        });
    LogCapture log;
    EXPECT_EQ(CallWithUrl("GetURL", server.Url("/slow")), "text:");
    answered = true;
    EXPECT_TRUE(
        log.Contains("You are trying to load data from a www stream which has not completed the download yet."));
}

TEST_F(WWWScriptingTest, TexturesComeFromPNGBytesAndThePlaceholderFromOthers)
{
    ImageFilesForTests::PNGLayout layout;
    layout.width = 4;
    // With a single row, the order in which rows are stored cannot change which pixel the script
    // reads at (2, 0).
    layout.height = 1;
    const Bytes png = ImageFilesForTests::MakePNG(layout);
    WebTestServer server(Serve({{"/a.png", {Text(png), "Content-Type: image/png\r\n"}}, {"/no.png", {"<html>", ""}}}));
    std::string pixel;
    // The three colour values expected at (2, 0), each followed by a comma; the opaque alpha, 255,
    // is added in the comparison.
    for (int c = 0; c < 3; ++c)
        pixel += std::to_string(ImageFilesForTests::Sample(2, 0, c, 8)) + ",";
    ScriptingArguments arguments;
    arguments.AddString(server.Url("/a.png").c_str());
    arguments.AddInt(2);
    arguments.AddInt(0);
    EXPECT_EQ(Call("Texture", arguments), "4x1|" + pixel + "255");
    ScriptingArguments other;
    other.AddString(server.Url("/no.png").c_str());
    other.AddInt(0);
    other.AddInt(0);
    // Only the size is compared: 8x8 marks the placeholder, whatever its pixels are.
    EXPECT_EQ(Call("Texture", other).substr(0, 4), "8x8|");
    EXPECT_TRUE(Texture2D::GetScreenReadAllowed()) << "every download here is allowed";
}

TEST_F(WWWScriptingTest, LoadImageIntoTextureNeedsALiveTexture)
{
    ImageFilesForTests::PNGLayout layout;
    // A size of 6x3 tells the loaded image apart from the 8x8 placeholder.
    layout.width = 6;
    layout.height = 3;
    WebTestServer server(Serve({{"/a.png", {Text(ImageFilesForTests::MakePNG(layout)), ""}}}));
    ScriptingArguments live;
    live.AddString(server.Url("/a.png").c_str());
    live.AddBoolean(false);
    EXPECT_EQ(Call("LoadImageInto", live), "6x3");
    ScriptingArguments destroyed;
    destroyed.AddString(server.Url("/a.png").c_str());
    // The same call with the flag set must end in the script's NullReferenceException, as a null
    // texture does below; nothing follows the colon because the message is empty.
    destroyed.AddBoolean(true);
    EXPECT_EQ(Call("LoadImageInto", destroyed), "System.NullReferenceException:");
    EXPECT_EQ(CallWithUrl("LoadImageIntoNull", server.Url("/a.png")), "System.NullReferenceException:");
}

TEST_F(WWWScriptingTest, ResponseHeadersAreReadByUpperCaseName)
{
    // Sent as "X-Answer" and looked up as "X-ANSWER": the script sees names in upper case,
    // whatever the server's spelling. The second half of the result is the status line.
    WebTestServer server(Serve({{"/h", {"b", "X-Answer: forty two\r\n"}}}));
    ScriptingArguments arguments;
    arguments.AddString(server.Url("/h").c_str());
    arguments.AddString("X-ANSWER");
    EXPECT_EQ(Call("Headers", arguments), "forty two|HTTP/1.1 200 OK");
}

TEST_F(WWWScriptingTest, ErrorsAndOddURLsGiveTheirTextNeverACrash)
{
    WebTestServer server(Serve({}));
    // Only the start is compared, as the rest carries the error's wording; the next fetch looks
    // for the status code anywhere in the text.
    EXPECT_EQ(Fetch(server.Url("/gone"), nullptr).substr(0, 5), "done|");
    EXPECT_NE(Fetch(server.Url("/gone"), nullptr).find("404"), std::string::npos);
    ScriptingArguments nullUrl;
    // A null URL must still give a download that finishes, so the script gets "done|" and not an
    // exception.
    nullUrl.AddString(nullptr);
    nullUrl.AddArray(nullptr);
    nullUrl.AddArray(nullptr);
    EXPECT_EQ(Call("Fetch", nullUrl).substr(0, 5), "done|");
    EXPECT_EQ(CallWithUrl("GetURL", "file:///no/such/folder/file.txt"), "text:");
}

namespace
{
// The audio module's side: an audio manager over the kit stand-in and the
// module's interface, in place while a test lives.
class AudioSide : public AudioManagerTest
{
public:
    // SetUp is called by hand because this fixture is used as a member, which gtest does not run.
    // The current audio interface is put aside and cleared first, so CreateIAudio starts from none
    // and End can put the old one back.
    void Begin()
    {
        SetUp();
        m_Before = GetIAudio();
        SetIAudio(nullptr);
        CreateIAudio();
        MakeManager();
    }
    void End()
    {
        // Clips and movies go while the audio interface and manager still exist; both are taken
        // down just after.
        for (ClassIDType id : {ClassID(AudioClip), ClassID(MovieTexture)})
        {
            dynamic_array<Object*> found;
            Object::FindObjectsOfType(id, found, false);
            for (Object* object : found)
                DestroySingleObject(object);
        }
        DestroyIAudio();
        SetIAudio(m_Before);
        TearDown();
    }
    // Gives the fixture the body that gtest leaves pure virtual, so that it can be a plain member
    // object.
    void TestBody() override {}

private:
    IAudio* m_Before = nullptr;
};

class WWWAudioScriptingTest : public WWWScriptingTest
{
protected:
    void SetUp() override
    {
        WWWScriptingTest::SetUp();
        // False when the base set-up skipped or failed; the audio side is then neither begun nor,
        // through m_AudioReady, ended.
        if (m_Ready)
        {
            m_Audio.Begin();
            m_AudioReady = true;
        }
    }
    void TearDown() override
    {
        if (m_AudioReady)
        {
            // Script objects are finalised before End destroys the clips and movies they may refer
            // to. The base tear-down finalises again, which covers what became unreachable since.
            FinalizeUnreachableTestObjects();
            m_Audio.End();
        }
        WWWScriptingTest::TearDown();
    }
    AudioSide m_Audio;
    bool m_AudioReady = false;
};
} // namespace

TEST_F(WWWAudioScriptingTest, DownloadedVorbisPlaysItsLengthAndTheoraShowsItsSize)
{
    MovieRecipe sound;
    sound.video = false;
    sound.audio = true;
    sound.channels = 1;
    sound.rate = 22050;
    // Half a second of sound, which the script must report as "0.500".
    sound.audioSeconds = 0.5;
    // Noise, so that the file passes the player's least movie size.
    MovieRecipe movie;
    movie.width = 48;
    movie.height = 32;
    movie.frames = 30;
    // Multiplies a mix of position and frame in wrapping 32-bit arithmetic and keeps the top byte.
    // In frame 0, pixel (0, 0) gives 0 and its neighbour (1, 0) gives 54, so neighbouring pixels
    // differ sharply and the encoder finds little to compress.
    movie.luma = [](int f, int x, int y)
    { return uint8_t((uint32_t(x * 7919 + y * 104729 + f * 31337) * 2654435761u) >> 24); };
    const std::vector<uint8_t> film = EncodeMovie(movie);
    // Stops the test here if the film came out too small, before that could show up as a missing
    // texture.
    ASSERT_GE(film.size(), MoviePlayback::kMinDownloadBytes);
    WebTestServer server(Serve({{"/tone.ogg", {Text(EncodeMovie(sound)), ""}}, {"/film.ogv", {Text(film), ""}}}));
    EXPECT_EQ(CallWithUrl("AudioClipLength", server.Url("/tone.ogg")), "0.500");
    ScriptingArguments arguments;
    arguments.AddString(server.Url("/film.ogv").c_str());
    MonoObject* wrapper = CallTestMethod("WWWCalls", "MovieOf", arguments);
    MovieTexture* texture = ScriptBindings::ObjectArgument<MovieTexture>(wrapper);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetMoviePlayback().GetMovieWidth(), 48);
    EXPECT_EQ(texture->GetMoviePlayback().GetMovieHeight(), 32);
}

TEST_F(WWWScriptingTest, WithoutTheAudioModuleClipsAndMoviesAreNull)
{
    // Taken away for the two calls and put back by hand at the end; the EXPECT checks in between
    // do not return early, so the last line is reached.
    IAudio* before = GetIAudio();
    SetIAudio(nullptr);
    WebTestServer server(Serve({{"/tone.ogg", {"x", ""}}}));
    EXPECT_EQ(CallWithUrl("AudioClipLength", server.Url("/tone.ogg")), "null");
    EXPECT_EQ(CallWithUrl("MovieSize", server.Url("/tone.ogg")), "null");
    SetIAudio(before);
}

TEST(WWWScripting, ADownloadLetGoOffTheMainThreadIsReleasedOnIt)
{
    WWWCurl* www = CreateWWW("file:///no/such/file.txt", nullptr, -1, WWWHeaderList());
    // The count is now 2: one reference stays with the test, so that the count can be read
    // throughout, and the other goes to the script object, which adds none of its own.
    www->Retain();
    ScriptingWWW* script = NewScriptingWWW(www);
    script->Retain();
    // A coroutine's poll keeps it alive past the finaliser.
    std::thread([script] { script->Release(); }).join();
    EXPECT_EQ(www->GetRefCount(), 2);
    script->Release();
    EXPECT_EQ(www->GetRefCount(), 1) << "the last release on the main thread lets go at once";

    www->Retain();
    script = NewScriptingWWW(www);
    // This time the thread drops the only reference. The script object is destroyed there, but its
    // download is parked and keeps its count of 2 until the explicit release below brings it to 1.
    std::thread([script] { script->Release(); }).join();
    EXPECT_EQ(www->GetRefCount(), 2) << "kept for the main thread";
    ReleaseFinalizedWWWDownloads();
    EXPECT_EQ(www->GetRefCount(), 1);
    www->Release();
}

// Mono keeps runtime-lifetime allocations it never frees; the leak check at
// exit would report them in every process that starts it.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer looks this function up by its C name. A "leak:" rule leaves out leaks whose
    // stack passes through a matching module, here the Mono runtime library.
    return "leak:libmonosgen-2.0.so\n";
}
