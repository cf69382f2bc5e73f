// The project's ads settings, and the ads calls that answer fixed values on
// this platform. The settings calls are the ads module's.
using System.Runtime.CompilerServices;

namespace QueltEngine.Advertisements
{
    public static class QueltAdsManager
    {
        public static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool initializeOnStartup
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool testMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Only the low five bits of the platform code count.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsPlatformEnabled(RuntimePlatform platform);

        // Changes only the platforms that have a game id.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetPlatformEnabled(RuntimePlatform platform, bool value);

        // "Invalid Game Id" (and an error) for a platform without one.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetGameId(RuntimePlatform platform);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetGameId(RuntimePlatform platform, string gameId);
    }

    public static class QueltAdsInternal
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RegisterNative();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Init(string gameId, bool testModeEnabled, string gameObjectName,
                                       string versionString);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool Show(string zoneId, string rewardItemKey, string options);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CanShowAds(string zoneId);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetLogLevel(int logLevel);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetCampaignDataURL(string url);
    }
}
