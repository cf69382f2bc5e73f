/*
 * Checks the report reader and the remotes together: damaged texts must be refused as a whole with
 * the right line number, the report limit must hold, and accepted reports must reach the right
 * handlers at the right runs. The feed is shared by the whole process, so the fixture empties it
 * before and after each test. The callbacks collect what they get in a Seen passed as userdata.
 */
#include "Compat/VRPN/VrpnFeed.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class VrpnFeedTest : public ::testing::Test
{
protected:
    void SetUp() override { VrpnFeed::Reset(); }
    void TearDown() override { VrpnFeed::Reset(); }
};

// Handlers are registered with a raw pointer to it, so it has to outlive the last mainloop call
// that delivers.
struct Seen
{
    std::vector<vrpn_ANALOGCB> analog;
    std::vector<vrpn_BUTTONCB> button;
    std::vector<vrpn_TRACKERCB> tracker;
};

void OnAnalog(void* seen, const vrpn_ANALOGCB& report)
{
    static_cast<Seen*>(seen)->analog.push_back(report);
}
void OnButton(void* seen, const vrpn_BUTTONCB& report)
{
    static_cast<Seen*>(seen)->button.push_back(report);
}
void OnTracker(void* seen, const vrpn_TRACKERCB& report)
{
    static_cast<Seen*>(seen)->tracker.push_back(report);
}

bool Load(const std::string& text, std::string& error)
{
    return VrpnFeed::LoadFeedText(text.data(), text.size(), error);
}

TEST_F(VrpnFeedTest, DamagedReportFilesAreRefusedWholeWithTheirLine)
{
    // Over the 4096-byte line limit by 904 bytes.
    const std::string tooLong(5000, 'x');
    const std::string manyChannels = []
    {
        std::string line = "analog 0 Wand@host";
        // 129 values are one more than a report has room for, so this is the smallest count
        // refused as too many.
        for (int i = 0; i < 129; ++i)
            line += " 0";
        return line;
    }();
    const struct
    {
        std::string text;
        const char* error;
    } kCases[] = {
        {"server\n", "line 1: a server line names one server"},
        {"joystick 0 Wand@host 1\n", "line 1: not a server, analog, button or tracker line"},
        {"server host\nanalog 0\n", "line 2: the line ends before its device"},
        {"analog -1 Wand@host 1\n", "line 1: the main-loop run is not a number"},
        {"analog 99999999999999999999999 Wand@host 1\n", "line 1: the main-loop run is not a number"},
        {"analog 1 Wand 1\n", "line 1: the device is not written device@server"},
        {"analog 1 Wand@ 1\n", "line 1: the device is not written device@server"},
        {"analog 1 Wand@host\n", "line 1: an analog report has 1 to 128 channels"},
        {manyChannels, "line 1: an analog report has 1 to 128 channels"},
        {"analog 1 Wand@host 0.5 nan\n", "line 1: a channel is not a finite number"},
        {"analog 1 Wand@host 1e999\n", "line 1: a channel is not a finite number"},
        {"button 1 Wand@host 3\n", "line 1: a button report has a button number and a state"},
        {"button 1 Wand@host 4294967296 1\n", "line 1: the button number or state is not a 32-bit number"},
        {"button 1 Wand@host 3 on\n", "line 1: the button number or state is not a 32-bit number"},
        {"tracker 1 Head@host 0 1 2 3 0 0 0\n",
         "line 1: a tracker report has a sensor, three position and four rotation values"},
        {"tracker 1 Head@host 0 1 2 x 0 0 0 1\n", "line 1: a position value is not a finite number"},
        {"tracker 1 Head@host 0 1 2 3 0 0 0 inf\n", "line 1: a rotation value is not a finite number"},
        {"# fine\n\n" + tooLong + "\n", "line 3: the line is longer than 4096 bytes"},
        {std::string("server a\0b\n", 11), "line 1: the line holds a zero byte"},
        {std::string(VrpnFeed::kMaxFileBytes + 1, '\n'), "the report file is larger than 1 MiB"},
    };
    for (const auto& c : kCases)
    {
        std::string error;
        // The good lines come first so that there is something to lose: a reader that stored
        // entries as it went would keep them when the later line fails.
        EXPECT_FALSE(Load("server host\nbutton 0 Wand@host 1 1\n" + c.text, error)) << c.error;
        const std::string expected = c.error;
        // The two good lines in front shift every line number by two.
        if (expected.rfind("line ", 0) == 0)
        {
            const int line = std::stoi(expected.substr(5)) + 2;
            EXPECT_EQ(error, "line " + std::to_string(line) + expected.substr(expected.find(':'))) << c.error;
        }
        else
            EXPECT_EQ(error, expected);
        // Nothing of a refused file is taken, not even its good lines.
        EXPECT_FALSE(VrpnFeed::IsServerReachable("host")) << c.error;
        // Run 100 is past the button report's run 0, so an empty result means it was never queued,
        // not that it is still waiting.
        EXPECT_TRUE(VrpnFeed::TakeButton("Wand", "host", 100).empty()) << c.error;
    }
}

TEST_F(VrpnFeedTest, TooManyReportsAreRefused)
{
    std::string text;
    // The <= makes 16385 lines, one over the limit, so the last one is the line named in the
    // error.
    for (size_t i = 0; i <= VrpnFeed::kMaxReports; ++i)
        text += "button 0 W@h 1 1\n";
    std::string error;
    EXPECT_FALSE(Load(text, error));
    EXPECT_EQ(error, "line 16385: more than 16384 reports");
}

TEST_F(VrpnFeedTest, RemotesDeliverTheirDevicesReportsAtTheirMainLoopRuns)
{
    std::string error;
    // The ":3883" stays part of the server name, since names are split at "@" only. Wand@elsewhere
    // has a report but no server line, so that report must stay undelivered.
    ASSERT_TRUE(Load("# a wand and a head on one server\n"
                     "server tracking:3883\n"
                     "analog 1 Wand@tracking:3883 0.5 -0.25   # two channels\n"
                     "button 2 Wand@tracking:3883 3 1\n"
                     "tracker 2 Head@tracking:3883 1 1 2 3 0 0 0 1\n"
                     "tracker 2 Head@tracking:3883 4 4 5 6 0 1 0 0\n"
                     "analog 1 Wand@elsewhere 9\n",
                     error))
        << error;

    vrpn_Analog_Remote analog("Wand@tracking:3883");
    vrpn_Button_Remote button("Wand@tracking:3883");
    vrpn_Tracker_Remote tracker("Head@tracking:3883");
    vrpn_Analog_Remote unreachable("Wand@elsewhere");
    Seen seen, four, none;
    analog.register_change_handler(&seen, &OnAnalog);
    button.register_change_handler(&seen, &OnButton);
    tracker.register_change_handler(&seen, &OnTracker);
    // A second handler on the same remote, limited to sensor 4; both handlers get the sensor 4
    // report from one delivery.
    tracker.register_change_handler(&four, &OnTracker, 4);
    unreachable.register_change_handler(&none, &OnAnalog);
    EXPECT_EQ(analog.device(), "Wand");
    EXPECT_EQ(analog.server(), "tracking:3883");
    ASSERT_NE(analog.connectionPtr(), nullptr);
    EXPECT_TRUE(analog.connectionPtr()->connected());
    EXPECT_FALSE(unreachable.connectionPtr()->connected());

    // Each remote counts its own runs: these calls are run 1 for analog and button, while tracker
    // stays at 0.
    analog.mainloop();
    button.mainloop();
    unreachable.mainloop();
    ASSERT_EQ(seen.analog.size(), 1u);
    EXPECT_EQ(seen.analog[0].num_channel, 2);
    // -0.25 is exact in binary, so comparing without a tolerance works.
    EXPECT_EQ(seen.analog[0].channel[1], -0.25);
    EXPECT_TRUE(seen.button.empty()) << "due at the second run";
    EXPECT_TRUE(none.analog.empty());

    button.mainloop();
    // Not before the run a report is due at.
    tracker.mainloop();
    EXPECT_TRUE(seen.tracker.empty());
    // Run 2 delivers both tracker reports; run 3 must add none, because taking a report removes it
    // from the feed.
    tracker.mainloop();
    tracker.mainloop();
    ASSERT_EQ(seen.button.size(), 1u);
    EXPECT_EQ(seen.button[0].button, 3);
    ASSERT_EQ(seen.tracker.size(), 2u);
    EXPECT_EQ(seen.tracker[1].sensor, 4);
    EXPECT_EQ(seen.tracker[1].quat[1], 1.0);
    ASSERT_EQ(four.tracker.size(), 1u) << "the sensor-four handler sees sensor four only";
    EXPECT_EQ(four.tracker[0].pos[2], 6.0);

    // A name without a server has no connection.
    vrpn_Button_Remote bare("Wand");
    EXPECT_EQ(bare.connectionPtr(), nullptr);
}
} // namespace
