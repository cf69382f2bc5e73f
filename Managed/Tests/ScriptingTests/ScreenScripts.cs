using System.Globalization;
using QueltEngine;

namespace ScriptingTests
{
    // The screen as a game reads and changes it; results as text.
    public static class ScreenCalls
    {
        public static string Read()
        {
            Resolution current = Screen.currentResolution;
            return Screen.width + "x" + Screen.height + "|" + (Screen.fullScreen ? "fs" : "win") + "|" + current.width +
                   "x" + current.height + "@" + current.refreshRate + "|" +
                   Screen.dpi.ToString(CultureInfo.InvariantCulture) + "|" + Screen.sleepTimeout + "|" +
                   (int)Screen.orientation;
        }

        public static string Resolutions()
        {
            string text = "";
            foreach (Resolution r in Screen.resolutions)
                text += r.width + "x" + r.height + "@" + r.refreshRate + ";";
            return text;
        }

        public static string RequestThenRead(int width, int height, bool fullscreen, int rate)
        {
            Screen.SetResolution(width, height, fullscreen, rate);
            return Screen.width + "x" + Screen.height;
        }

        public static string SetFullScreen(bool value)
        {
            Screen.fullScreen = value;
            return "ok";
        }

        public static string SleepAndRotation(int timeout)
        {
            Screen.sleepTimeout = timeout;
            Screen.autorotateToLandscapeLeft = true;
            Screen.orientation = ScreenOrientation.LandscapeRight;
            return Screen.sleepTimeout + "|" + (Screen.autorotateToPortrait ? 1 : 0) +
                   (Screen.autorotateToPortraitUpsideDown ? 1 : 0) + (Screen.autorotateToLandscapeLeft ? 1 : 0) +
                   (Screen.autorotateToLandscapeRight ? 1 : 0) + "|" + (int)Screen.orientation;
        }
    }
}
