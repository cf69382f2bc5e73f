// What the engine runs first in the engine assembly, before any script.
using System;

namespace QueltEngine
{
    // Called by the engine once the engine assembly has loaded.
    static class ClassLibraryInitializer
    {
        static void Init()
        {
            // Managed code reads the invariant culture's formats, as the
            // engine's own text does.
            System.Threading.Thread.CurrentThread.CurrentCulture = System.Globalization.CultureInfo.InvariantCulture;
        }
    }
}
