/*
 * Checks the debug output path from a raised message to the printed console line. Tests that need
 * a driver create a core context and an activated function table, insert messages through
 * glDebugMessageInsert, and read the result from a ConsoleCapture, which redirects the console
 * stream into a temporary file. This works without waiting because the callback is synchronous:
 * the line is printed by the time the insert returns. Where no suitable context exists these tests
 * are skipped; the enum name test runs without one.
 */
#include "Runtime/GfxDevice/OpenGL/ContextGLForTests.h"
#include "Runtime/GfxDevice/OpenGL/DebugOutputGL.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"
#include "Runtime/Core/Logging/LogFile.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{
// The console lines printed while it lives: the console stream's descriptor
// points at a file of its own meanwhile.
class ConsoleCapture
{
public:
    ConsoleCapture() : m_Stream(GetConsoleLogStream()), m_File(tmpfile())
    {
        // Pushes out lines buffered earlier while the descriptor still points at the real console;
        // otherwise they would end up in the capture file.
        fflush(m_Stream);
        // Keeps a second descriptor for the console, since the dup2 below closes the stream's own
        // use of it. The destructor needs it to restore the stream.
        m_Saved = dup(fileno(m_Stream));
        dup2(fileno(m_File), fileno(m_Stream));
    }
    ~ConsoleCapture()
    {
        // Flushed before the descriptor is restored, so that captured lines still in the buffer go
        // to the file and not to the console.
        fflush(m_Stream);
        dup2(m_Saved, fileno(m_Stream));
        close(m_Saved);
        fclose(m_File);
    }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // The stream and m_File share one file offset after dup2. Rewinding moves it to the start, and
    // reading up to the end puts it back behind the last line, so later output is appended and
    // Text can be called again.
    std::string Text()
    {
        fflush(m_Stream);
        std::string text;
        char buffer[4096];
        rewind(m_File);
        for (size_t n; (n = fread(buffer, 1, sizeof(buffer), m_File)) > 0;)
            text.append(buffer, n);
        return text;
    }
    bool Contains(const std::string& line) { return Text().find(line) != std::string::npos; }
    // The driver's own messages (shader compiles and the like) are not the
    // test's; only lines with the test's own text count.
    size_t CountLines(const std::string& part)
    {
        const std::string text = Text();
        size_t count = 0;
        // Counts occurrences of the part and moves on by one character, so overlapping matches
        // count too: "aa" is found twice in "aaa".
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }
    void Clear()
    {
        fflush(m_Stream);
        // Truncating leaves the shared offset where it was; without the rewind the next line would
        // be written there, behind a gap of null bytes.
        if (ftruncate(fileno(m_File), 0) == 0)
            rewind(m_File);
    }

private:
    FILE* m_Stream;
    FILE* m_File;
    int m_Saved = -1;
};

// A device's table on a core context, with its debug callback installed.
class DebugOutputGLTest : public ContextGLTest
{
protected:
    // Returns false when there is no context of the wanted level or it has no debug output; the
    // tests then skip.
    bool MakeDevice()
    {
        if (!WGLIsAvailableForTests() || CreateMasterGraphicsContext(kGfxLevelCore45) != kGfxLevelCore45)
            return false;
        m_Functions = std::make_unique<GLFunctionsGLES>();
        m_Functions->Activate(GLContextDefaultsGLES(), kGfxLevelCore45);
        return GetGraphicsCaps().gl.hasDebugOutput;
    }
    void TearDown() override
    {
        m_Functions.reset();
        // Cleared after the table is destroyed, so that the global can't keep pointing at it in
        // the next test.
        gCurrentGLFunctions = nullptr;
        ContextGLTest::TearDown();
    }
    // A message from the application, as the driver would raise one.
    void Raise(GLenum type, GLuint id, GLenum severity, const char* text)
    {
        m_Functions->glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, type, id, severity, -1, text);
    }
    std::unique_ptr<GLFunctionsGLES> m_Functions;
};

// A macro and not a helper function, because GTEST_SKIP returns from the function it stands in,
// which has to be the test body. The do/while (0) makes it a single statement.
#define SKIP_WITHOUT_DEBUG_OUTPUT()                                                                                    \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!MakeDevice())                                                                                             \
            GTEST_SKIP() << "no OpenGL 4.5 context with debug output from EGL here";                                   \
    } while (0)

// The driver's real glClear. It must be set before ComplainingClear is installed, which forwards
// to it.
PFNGLCLEARPROC gDriverClear;
// glClear as a driver that complains about every clear.
void APIENTRY ComplainingClear(GLbitfield mask)
{
    gCurrentGLFunctions->glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_PERFORMANCE, 131222,
                                              GL_DEBUG_SEVERITY_MEDIUM, -1, "clear is slow");
    gDriverClear(mask);
}
} // namespace

TEST(DebugOutputGL, EnumNamesFollowTheTable)
{
    EXPECT_STREQ(GetDebugSourceNameGL(GL_DEBUG_SOURCE_WINDOW_SYSTEM), "Windows");
    EXPECT_STREQ(GetDebugTypeNameGL(GL_DEBUG_TYPE_OTHER), "message");
    EXPECT_STREQ(GetDebugSeverityNameGL(GL_DEBUG_SEVERITY_NOTIFICATION), "notification");
    EXPECT_STREQ(GetDebugTypeNameGL(0x1234), "");
}

TEST_F(DebugOutputGLTest, AnErrorReachesTheLogWithTheRecordedCallSite)
{
    SKIP_WITHOUT_DEBUG_OUTPUT();
    ConsoleCapture log;
    {
        // The inner braces end the call site before the second message, which checks that the
        // destructor put the empty record back.
        ScopedGLCallSite site(m_Functions->GetDebugHandler(), "glDrawArrays", "Renderer.cpp", 42);
        Raise(GL_DEBUG_TYPE_ERROR, 7, GL_DEBUG_SEVERITY_HIGH, "no program bound");
    }
    EXPECT_TRUE(
        log.Contains("OPENGL DEBUG: Application: error(high) 7: no program bound (Renderer.cpp:42, glDrawArrays)"));
    // Outside any call site the record is empty again.
    Raise(GL_DEBUG_TYPE_ERROR, 8, GL_DEBUG_SEVERITY_HIGH, "outside");
    EXPECT_TRUE(log.Contains("OPENGL DEBUG: Application: error(high) 8: outside (:0, )"));
}

TEST_F(DebugOutputGLTest, Message131222IsDroppedOnlyInsideClear)
{
    SKIP_WITHOUT_DEBUG_OUTPUT();
    // The first row meets the three conditions for dropping; the others break one each: the
    // function name, the id, no function at all, and the cap.
    const struct
    {
        bool ignoreCap;
        const char* function;
        GLuint id;
        bool printed;
    } cases[] = {
        {true, "glClear", 131222, false}, {true, "glClearColor", 131222, true}, {true, "glClear", 131223, true},
        {true, nullptr, 131222, true},    {false, "glClear", 131222, true},
    };
    for (const auto& c : cases)
    {
        // The callback reads the cap for each message, so changing it here takes effect without a
        // new set-up.
        GetGraphicsCaps().gl.ignoreClearMessage131222 = c.ignoreCap;
        ConsoleCapture log;
        {
            ScopedGLCallSite site(m_Functions->GetDebugHandler(), c.function, "Clear.cpp", 1);
            Raise(GL_DEBUG_TYPE_PERFORMANCE, c.id, GL_DEBUG_SEVERITY_MEDIUM, "clear test");
        }
        EXPECT_EQ(log.CountLines("clear test"), c.printed ? 1u : 0u)
            << (c.function ? c.function : "(none)") << " id " << c.id << " ignore " << c.ignoreCap;
    }
}

TEST_F(DebugOutputGLTest, ClearRecordsItsOwnCallSite)
{
    SKIP_WITHOUT_DEBUG_OUTPUT();
    gDriverClear = m_Functions->glClear;
    m_Functions->glClear = &ComplainingClear;
    const float black[4] = {0, 0, 0, 0};
    for (bool ignore : {false, true})
    {
        GetGraphicsCaps().gl.ignoreClearMessage131222 = ignore;
        ConsoleCapture log;
        // Goes through the table's wrapper, which has to record the call site itself: the test
        // opens none, yet expects glClear and the wrapper's file in the line.
        m_Functions->Clear(GL_COLOR_BUFFER_BIT, black, 1.0f, 0);
        EXPECT_EQ(log.CountLines("clear is slow"), ignore ? 0u : 1u);
        if (!ignore)
        {
            EXPECT_TRUE(log.Contains("GLFunctionsGLES.cpp:")) << "the file of the call";
        }
        EXPECT_EQ(log.CountLines(", glClear)"), ignore ? 0u : 1u);
    }
    m_Functions->glClear = gDriverClear;
}

TEST_F(DebugOutputGLTest, MarkersAndOtherNoiseAreFilteredOnCore)
{
    SKIP_WITHOUT_DEBUG_OUTPUT();
    // The notification filters are set with the KHR interface alone, so the expectations below
    // hold only when it is present.
    ASSERT_TRUE(GetGraphicsCaps().gl.hasDebugKHR);
    ASSERT_TRUE(GetGraphicsCaps().gl.hasDebugMarker);
    ConsoleCapture log;
    InsertDebugMarkerGLES("frame marker");
    EXPECT_EQ(log.CountLines("frame marker"), 0u) << "a marker is type other, notification on core";

    // Type other is muted at low and notification but not at medium, and low severity alone mutes
    // nothing: a performance message at low still prints. Markers of type GL_DEBUG_TYPE_MARKER
    // have no filter.
    const struct
    {
        GLenum type, severity;
        bool printed;
    } cases[] = {
        {GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_LOW, false},
        {GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_NOTIFICATION, false},
        {GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_MEDIUM, true},
        {GL_DEBUG_TYPE_PERFORMANCE, GL_DEBUG_SEVERITY_LOW, true},
        {GL_DEBUG_TYPE_MARKER, GL_DEBUG_SEVERITY_NOTIFICATION, true},
    };
    for (const auto& c : cases)
    {
        // One capture serves all rows, so the text of the row before must go first.
        log.Clear();
        Raise(c.type, 3, c.severity, "filter test");
        EXPECT_EQ(log.CountLines("filter test"), c.printed ? 1u : 0u)
            << GetDebugTypeNameGL(c.type) << "(" << GetDebugSeverityNameGL(c.severity) << ")";
    }
}
