// The screen: its size, resolutions, full-screen mode and orientation, and the
// sleep time-out.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    // One display mode: its size and refresh rate (12 bytes, as the engine
    // keeps it).
    [StructLayout(LayoutKind.Sequential)]
    public struct Resolution
    {
        int m_Width;
        int m_Height;
        int m_RefreshRate;

        public int width
        {
            get { return m_Width; }
            set { m_Width = value; }
        }
        public int height
        {
            get { return m_Height; }
            set { m_Height = value; }
        }
        public int refreshRate
        {
            get { return m_RefreshRate; }
            set { m_RefreshRate = value; }
        }

        public override string ToString() { return width + " x " + height + " @ " + refreshRate + "Hz"; }
    }

    public enum ScreenOrientation
    {
        Unknown = 0,
        Portrait = 1,
        PortraitUpsideDown = 2,
        LandscapeLeft = 3,
        LandscapeRight = 4,
        AutoRotation = 5,
        Landscape = 3,
    }

    public sealed class SleepTimeout
    {
        public const int NeverSleep = -1;
        public const int SystemSetting = -2;
    }

    // The screen the game draws to: its size, resolution and mode. Changes of
    // resolution and mode take effect at the next frame.
    public sealed class Screen
    {
        public static extern Resolution[] resolutions
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public static Resolution currentResolution
        {
            get {
                Resolution value;
                get_currentResolution(out value);
                return value;
            }
        }
        // The getter's own name: the value comes back through the out slot.
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void get_currentResolution(out Resolution value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetResolution(int width, int height, bool fullscreen, int preferredRefreshRate);
        public static void SetResolution(int width, int height, bool fullscreen)
        {
            SetResolution(width, height, fullscreen, 0);
        }

        public static extern int width
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern int height
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern float dpi
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern bool fullScreen
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool autorotateToPortrait
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool autorotateToPortraitUpsideDown
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool autorotateToLandscapeLeft
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool autorotateToLandscapeRight
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern ScreenOrientation orientation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int sleepTimeout
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
