// What the analytics module tells the scripts about this device.
using System.Runtime.CompilerServices;

namespace QueltEngine.Analytics
{
    public static class QueltAnalyticsManager
    {
        // Empty on this platform.
        public static extern string queltAdsId
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public static extern bool queltAdsTrackingEnabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // Empty when the device has none.
        public static extern string deviceUniqueIdentifier
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }
}
