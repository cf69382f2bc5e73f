// A texture fed by a camera: Play starts capture at the size nearest the
// request and each frame's picture reaches the texture. Capture needs the
// web cam right. The audio module registers the calls.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public struct WebCamDevice
    {
        internal string m_Name;
        internal int m_Flags;

        public string name
        {
            get { return m_Name; }
        }
        public bool isFrontFacing
        {
            get { return (m_Flags & 1) == 1; }
        }
    }

    public sealed class WebCamTexture : Texture
    {
        public WebCamTexture(string deviceName, int requestedWidth, int requestedHeight, int requestedFPS)
        {
            Internal_CreateWebCamTexture(this, deviceName, requestedWidth, requestedHeight, requestedFPS);
        }
        public WebCamTexture(string deviceName, int requestedWidth, int requestedHeight)
            : this(deviceName, requestedWidth, requestedHeight, 0)
        {
        }
        public WebCamTexture(string deviceName) : this(deviceName, 0, 0, 0) {}
        public WebCamTexture(int requestedWidth, int requestedHeight, int requestedFPS)
            : this("", requestedWidth, requestedHeight, requestedFPS)
        {
        }
        public WebCamTexture(int requestedWidth, int requestedHeight) : this("", requestedWidth, requestedHeight, 0) {}
        public WebCamTexture() : this("", 0, 0, 0) {}

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_CreateWebCamTexture(WebCamTexture self, string scriptingDevice,
                                                                int requestedWidth, int requestedHeight,
                                                                int maxFramerate);

        public void Play() { INTERNAL_CALL_Play(this); }
        public void Pause() { INTERNAL_CALL_Pause(this); }
        public void Stop() { INTERNAL_CALL_Stop(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Play(WebCamTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Pause(WebCamTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Stop(WebCamTexture self);

        public extern bool isPlaying
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern string deviceName
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float requestedFPS
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int requestedWidth
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int requestedHeight
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern WebCamDevice[] devices
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public Color GetPixel(int x, int y)
        {
            Color color;
            INTERNAL_CALL_GetPixel(this, x, y, out color);
            return color;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetPixel(WebCamTexture self, int x, int y, out Color value);

        public Color[] GetPixels() { return GetPixels(0, 0, width, height); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color[] GetPixels(int x, int y, int blockWidth, int blockHeight);

        public Color32[] GetPixels32() { return GetPixels32(null); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color32[] GetPixels32(Color32[] colors);

        public extern int videoRotationAngle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool videoVerticallyMirrored
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool didUpdateThisFrame
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }
}
