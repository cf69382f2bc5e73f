// A colour or depth buffer of a render texture or of the screen, as the
// render-target calls take it: the render texture's instance ID (0 for the
// screen) and the native render surface. 16 bytes, read in place by native
// code.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine.Rendering
{
    public enum RenderBufferLoadAction
    {
        Load = 0,
        DontCare = 2,
    }

    public enum RenderBufferStoreAction
    {
        Store = 0,
        DontCare = 1,
    }
}

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct RenderBuffer
    {
        internal int m_RenderTextureInstanceID;
        internal IntPtr m_BufferPtr;

        // What the next SetRenderTarget does with the buffer's contents; it
        // applies to that one binding and then reads back as Load / Store.
        public Rendering.RenderBufferLoadAction loadAction
        {
            get { return (Rendering.RenderBufferLoadAction)RenderBufferHelper.GetLoadAction(out this); }
            set { SetLoadAction(value); }
        }

        public Rendering.RenderBufferStoreAction storeAction
        {
            get { return (Rendering.RenderBufferStoreAction)RenderBufferHelper.GetStoreAction(out this); }
            set { SetStoreAction(value); }
        }

        public IntPtr GetNativeRenderBufferPtr() { return m_BufferPtr; }

        internal void SetLoadAction(Rendering.RenderBufferLoadAction action)
        {
            RenderBufferHelper.SetLoadAction(out this, (int)action);
        }

        internal void SetStoreAction(Rendering.RenderBufferStoreAction action)
        {
            RenderBufferHelper.SetStoreAction(out this, (int)action);
        }
    }

    internal sealed class RenderBufferHelper
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetLoadAction(out RenderBuffer b);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetLoadAction(out RenderBuffer b, int a);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetStoreAction(out RenderBuffer b);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetStoreAction(out RenderBuffer b, int a);
    }
}
