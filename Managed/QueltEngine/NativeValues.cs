// Classes whose objects own one native value. The engine reads and writes
// the value through the first field, m_Ptr, which the constructor fills and
// the finaliser frees.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public class RectOffset
    {
        [NonSerialized]
        internal IntPtr m_Ptr;

        public RectOffset() { Init(); }

        public RectOffset(int left, int right, int top, int bottom)
        {
            Init();
            this.left = left;
            this.right = right;
            this.top = top;
            this.bottom = bottom;
        }

        // An offset inside a style: the style owns it.
        readonly object m_SourceStyle;
        internal RectOffset(object sourceStyle, IntPtr source)
        {
            m_SourceStyle = sourceStyle;
            m_Ptr = source;
        }

        ~RectOffset()
        {
            if (m_SourceStyle == null)
                Cleanup();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Cleanup();

        public extern int left
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int right
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int top
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int bottom
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public override string ToString()
        {
            return String.Format("RectOffset (l:{0} r:{1} t:{2} b:{3})", left, right, top, bottom);
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial class AnimationCurve
    {
        [NonSerialized]
        internal IntPtr m_Ptr;

        public AnimationCurve() { Init(null); }
        public AnimationCurve(params Keyframe[] keys) { Init(keys); }

        ~AnimationCurve() { Cleanup(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Init(Keyframe[] keys);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Cleanup();
    }
}
