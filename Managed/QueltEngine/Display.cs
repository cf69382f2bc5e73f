// The displays the player can render to and the mouse position relative to
// them.
using System;
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    // One display the player can render to. The native side knows a display
    // by its index in the shell's display table; display 0 is always there.
    public class Display
    {
        internal IntPtr nativeDisplay;

        internal Display() { nativeDisplay = IntPtr.Zero; }
        internal Display(IntPtr nativeDisplay) { this.nativeDisplay = nativeDisplay; }

        public int renderingWidth
        {
            get {
                int w = 0, h = 0;
                GetRenderingExtImpl(nativeDisplay, out w, out h);
                return w;
            }
        }
        public int renderingHeight
        {
            get {
                int w = 0, h = 0;
                GetRenderingExtImpl(nativeDisplay, out w, out h);
                return h;
            }
        }
        public int systemWidth
        {
            get {
                int w = 0, h = 0;
                GetSystemExtImpl(nativeDisplay, out w, out h);
                return w;
            }
        }
        public int systemHeight
        {
            get {
                int w = 0, h = 0;
                GetSystemExtImpl(nativeDisplay, out w, out h);
                return h;
            }
        }

        public RenderBuffer colorBuffer
        {
            get {
                RenderBuffer color, depth;
                GetRenderingBuffersImpl(nativeDisplay, out color, out depth);
                return color;
            }
        }
        public RenderBuffer depthBuffer
        {
            get {
                RenderBuffer color, depth;
                GetRenderingBuffersImpl(nativeDisplay, out color, out depth);
                return depth;
            }
        }

        public void Activate() { ActivateDisplayImpl(nativeDisplay, 0, 0, 60); }
        public void Activate(int width, int height, int refreshRate)
        {
            ActivateDisplayImpl(nativeDisplay, width, height, refreshRate);
        }
        public void SetParams(int width, int height, int x, int y)
        {
            SetParamsImpl(nativeDisplay, width, height, x, y);
        }
        public void SetRenderingResolution(int w, int h) { SetRenderingResolutionImpl(nativeDisplay, w, h); }

        public static Display[] displays = new Display[] { new Display() };
        static Display _mainDisplay = displays[0];
        public static Display main
        {
            get { return _mainDisplay; }
        }

        // The display under a mouse position and the position relative to
        // it: (x, y, display index); display 0 with the position as given
        // when no active display holds it.
        public static Vector3 RelativeMouseAt(Vector3 inputMouseCoordinates)
        {
            int rx = (int)inputMouseCoordinates.x;
            int ry = (int)inputMouseCoordinates.y;
            int index = RelativeMouseAtImpl(rx, ry, out rx, out ry);
            return new Vector3(rx, ry, index);
        }

        public delegate void DisplaysUpdatedDelegate();
        public static event DisplaysUpdatedDelegate onDisplaysUpdated;

        // The shell hands over the table's indices once scripts run.
        static void RecreateDisplayList(IntPtr[] nativeDisplay)
        {
            Display.displays = new Display[nativeDisplay.Length];
            for (int i = 0; i < nativeDisplay.Length; ++i)
                Display.displays[i] = new Display(nativeDisplay[i]);
            _mainDisplay = displays.Length > 0 ? displays[0] : new Display();
        }

        static void FireDisplaysUpdated()
        {
            if (onDisplaysUpdated != null)
                onDisplaysUpdated();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetSystemExtImpl(IntPtr nativeDisplay, out int w, out int h);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetRenderingExtImpl(IntPtr nativeDisplay, out int w, out int h);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetRenderingBuffersImpl(IntPtr nativeDisplay, out RenderBuffer color,
                                                   out RenderBuffer depth);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetRenderingResolutionImpl(IntPtr nativeDisplay, int w, int h);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void ActivateDisplayImpl(IntPtr nativeDisplay, int width, int height, int refreshRate);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool SetParamsImpl(IntPtr nativeDisplay, int width, int height, int x, int y);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int RelativeMouseAtImpl(int x, int y, out int rx, out int ry);
    }
}
