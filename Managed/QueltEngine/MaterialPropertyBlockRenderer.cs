using System;

namespace QueltEngine
{
    // What renderers read of a property block: its first field, the native
    // property sheet it holds (or zero).
    public sealed partial class MaterialPropertyBlock
    {
        internal IntPtr m_Ptr;
    }
}
