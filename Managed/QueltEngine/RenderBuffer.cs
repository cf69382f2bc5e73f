using System;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    // A colour or depth surface of a render texture or of the screen: the
    // render texture's instance ID (0 for the screen) at offset 0 and the
    // native surface at offset 8, as native code reads and writes it.
    [StructLayout(LayoutKind.Sequential)]
    public struct RenderBuffer
    {
        internal int m_RenderTextureInstanceID;
        internal IntPtr m_BufferPtr;

        public IntPtr GetNativeRenderBufferPtr() { return m_BufferPtr; }
    }
}
