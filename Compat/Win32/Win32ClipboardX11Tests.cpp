// The clipboard against a second X client: this test's own connection,
// which reads the selection the stand-in serves and serves one of its own.
#include "Compat/Win32/Win32Clipboard.h"

#include "Compat/Win32/Win32Display.h"
#include "Tests/Support/XvfbDisplay.h"

// Before X11's headers, whose macros break the test framework's.
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <poll.h>
#include <string>
#include <thread>

namespace
{
// "a", U+1F600 (a pair in UTF-16), "é".
const char kText[] = "a\xF0\x9F\x98\x80\xC3\xA9";
const char16_t kUnits[] = u"a\U0001F600\u00E9";

class OtherClient
{
public:
    explicit OtherClient(const std::string& name) : m_Display(XOpenDisplay(name.c_str()))
    {
        if (m_Display == nullptr)
            return;
        m_Window = XCreateSimpleWindow(m_Display, DefaultRootWindow(m_Display), 0, 0, 1, 1, 0, 0, 0);
        m_Clipboard = XInternAtom(m_Display, "CLIPBOARD", False);
        m_Utf8 = XInternAtom(m_Display, "UTF8_STRING", False);
        m_Property = XInternAtom(m_Display, "TEST_PROPERTY", False);
    }
    ~OtherClient()
    {
        StopServing();
        if (m_Display != nullptr)
            XCloseDisplay(m_Display);
    }
    bool IsOpen() const { return m_Display != nullptr; }

    // The selection's UTF8_STRING, as a client asks for it.
    bool Read(std::string& out)
    {
        XConvertSelection(m_Display, m_Clipboard, m_Utf8, m_Property, m_Window, CurrentTime);
        XFlush(m_Display);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        XEvent event;
        while (!XCheckTypedWindowEvent(m_Display, m_Window, SelectionNotify, &event))
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (event.xselection.property == None)
            return false;
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        XGetWindowProperty(m_Display, m_Window, m_Property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                           &after, &data);
        const bool ok = type == m_Utf8 && format == 8;
        if (ok)
            out.assign(reinterpret_cast<char*>(data), count);
        if (data)
            XFree(data);
        return ok;
    }

    // Takes the selection and answers UTF8_STRING requests with these bytes
    // until StopServing.
    bool Serve(const std::string& bytes)
    {
        m_Bytes = bytes;
        XSetSelectionOwner(m_Display, m_Clipboard, m_Window, CurrentTime);
        if (XGetSelectionOwner(m_Display, m_Clipboard) != m_Window)
            return false;
        m_Serving = true;
        m_Thread = std::thread(
            [this]
            {
                while (m_Serving)
                {
                    while (XPending(m_Display) > 0)
                    {
                        XEvent event;
                        XNextEvent(m_Display, &event);
                        if (event.type != SelectionRequest)
                            continue;
                        const XSelectionRequestEvent& request = event.xselectionrequest;
                        XSelectionEvent reply = {};
                        reply.type = SelectionNotify;
                        reply.requestor = request.requestor;
                        reply.selection = request.selection;
                        reply.target = request.target;
                        reply.time = request.time;
                        reply.property = None;
                        if (request.target == m_Utf8)
                        {
                            XChangeProperty(m_Display, request.requestor, request.property, m_Utf8, 8, PropModeReplace,
                                            reinterpret_cast<const unsigned char*>(m_Bytes.data()),
                                            int(m_Bytes.size()));
                            reply.property = request.property;
                        }
                        XSendEvent(m_Display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
                        XFlush(m_Display);
                    }
                    pollfd fd = {ConnectionNumber(m_Display), POLLIN, 0};
                    poll(&fd, 1, 20);
                }
            });
        return true;
    }
    void StopServing()
    {
        m_Serving = false;
        if (m_Thread.joinable())
            m_Thread.join();
    }

private:
    Display* m_Display;
    ::Window m_Window = 0;
    Atom m_Clipboard = 0, m_Utf8 = 0, m_Property = 0;
    std::string m_Bytes;
    std::atomic<bool> m_Serving{false};
    std::thread m_Thread;
};

class ClipboardX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_XVFB(m_Server);
        ASSERT_TRUE(OpenWindowDisplay(m_Server.GetName().c_str()));
    }
    void TearDown() override
    {
        // The clipboard's connection goes with the display, before its server.
        CloseWindowDisplay();
    }
    static void Put(const char16_t* units, size_t count)
    {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (count + 1) * 2);
        char16_t* p = static_cast<char16_t*>(GlobalLock(memory));
        for (size_t i = 0; i < count; ++i)
            p[i] = units[i];
        p[count] = 0;
        GlobalUnlock(memory);
        EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, memory), memory);
        CloseClipboard();
    }
    static std::u16string Take()
    {
        std::u16string text;
        if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(nullptr))
            return text;
        HANDLE data = GetClipboardData(CF_UNICODETEXT);
        const char16_t* p = data ? static_cast<const char16_t*>(GlobalLock(data)) : nullptr;
        for (size_t i = 0; p != nullptr && i < GlobalSize(data) / 2 && p[i] != 0; ++i)
            text.push_back(p[i]);
        if (p)
            GlobalUnlock(data);
        CloseClipboard();
        return text;
    }

    XvfbDisplay m_Server;
};

TEST_F(ClipboardX11Test, TextAboveTheBasicPlaneRoundTripsThroughAnotherClient)
{
    OtherClient other(m_Server.GetName());
    ASSERT_TRUE(other.IsOpen());

    // Set here, read there: UTF-8 with the pair as one four-byte character.
    Put(kUnits, sizeof(kUnits) / 2 - 1);
    std::string read;
    ASSERT_TRUE(other.Read(read));
    EXPECT_EQ(read, kText);

    // Set there, read here: another text, its pair kept.
    ASSERT_TRUE(other.Serve("b\xF0\x90\x8D\x88"));
    EXPECT_EQ(Take(), u"b\U00010348");

    // Once the other client holds it, this process no longer answers: a new
    // text set here takes it back.
    other.StopServing();
    Put(u"back", 4);
    ASSERT_TRUE(other.Read(read));
    EXPECT_EQ(read, "back");
}

TEST_F(ClipboardX11Test, BadTextFromEitherSideBecomesReplacementCharacters)
{
    OtherClient other(m_Server.GetName());
    ASSERT_TRUE(other.IsOpen());

    // Not UTF-8: a stray continuation byte, a truncated sequence, an
    // overlong slash and an encoded surrogate.
    ASSERT_TRUE(other.Serve(std::string("x\x80y\xE2\x82z\xC0\xAF\xED\xA0\x80", 11)));
    const std::u16string read = Take();
    EXPECT_EQ(read.substr(0, 3), u"x\uFFFDy");
    EXPECT_EQ(read.find(u'z'), 5u) << "one replacement per bad byte of the truncated sequence";
    for (char16_t unit : read)
        EXPECT_FALSE(unit >= 0xD800 && unit <= 0xDFFF) << "no surrogates made from bad bytes";
    other.StopServing();

    // Not UTF-16: a lone surrogate reaches the other client as U+FFFD.
    const char16_t lone[] = {u'a', char16_t(0xD83D), u'b'};
    Put(lone, 3);
    std::string bytes;
    ASSERT_TRUE(other.Read(bytes));
    EXPECT_EQ(bytes, "a\xEF\xBF\xBD"
                     "b");
}

TEST_F(ClipboardX11Test, NoOwnerOrNoTextReadsAsEmpty)
{
    // Nobody has taken the selection on a fresh server.
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_EQ(Take(), u"");

    // Emptied here: held with nothing to give.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(EmptyClipboard());
    CloseClipboard();
    OtherClient other(m_Server.GetName());
    std::string read;
    EXPECT_FALSE(other.Read(read));
}
} // namespace
