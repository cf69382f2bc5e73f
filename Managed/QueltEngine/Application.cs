// The running game as scripts see it: its platform, paths, versions, level
// streaming and frame rate, and the enums these answer with.
using System;
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public enum RuntimePlatform
    {
        WindowsPlayer = 2,
    }

    public enum NetworkReachability
    {
        NotReachable = 0,
        ReachableViaCarrierDataNetwork = 1,
        ReachableViaLocalAreaNetwork = 2,
    }

    public enum SystemLanguage
    {
        Afrikaans = 0,
        Arabic = 1,
        Basque = 2,
        Belarusian = 3,
        Bulgarian = 4,
        Catalan = 5,
        Chinese = 6,
        Czech = 7,
        Danish = 8,
        Dutch = 9,
        English = 10,
        Estonian = 11,
        Faroese = 12,
        Finnish = 13,
        French = 14,
        German = 15,
        Greek = 16,
        Hebrew = 17,
        Hugarian = 18,
        Icelandic = 19,
        Indonesian = 20,
        Italian = 21,
        Japanese = 22,
        Korean = 23,
        Latvian = 24,
        Lithuanian = 25,
        Norwegian = 26,
        Polish = 27,
        Portuguese = 28,
        Romanian = 29,
        Russian = 30,
        SerboCroatian = 31,
        Slovak = 32,
        Slovenian = 33,
        Spanish = 34,
        Swedish = 35,
        Thai = 36,
        Turkish = 37,
        Ukrainian = 38,
        Vietnamese = 39,
        ChineseSimplified = 40,
        ChineseTraditional = 41,
        Unknown = 42,
    }

    public enum UserAuthorization
    {
        WebCam = 1,
        Microphone = 2,
    }

    public enum ThreadPriority
    {
        Low = 0,
        BelowNormal = 1,
        Normal = 2,
        High = 4,
    }

    public partial class Application
    {
        public delegate void AdvertisingIdentifierCallback(string advertisingId, bool trackingEnabled, string errorMsg);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CancelQuit();
        public static extern bool isLoadingLevel
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern int levelCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern int streamedBytes
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern bool isPlaying
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern bool isEditor
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern bool isWebPlayer
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern RuntimePlatform platform
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern NetworkReachability internetReachability
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern bool isBatchmode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern bool isShowingSplashScreen
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern SystemLanguage systemLanguage
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern ThreadPriority backgroundLoadingPriority
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int targetFrameRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool runInBackground
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool submitAnalytics
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern string dataPath
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern string streamingAssetsPath
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern string persistentDataPath
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern string temporaryCachePath
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern string srcValue
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern string absoluteURL
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern bool webSecurityEnabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern string webSecurityHostUrl
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern string queltVersion
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern string version
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern string bundleIdentifier
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern string productName
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern string companyName
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern string cloudProjectId
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern int installMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern int sandboxType
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        internal static extern bool isHumanControllingUs
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        internal static extern bool isRunningUnitTests
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetStreamProgressForLevel(int levelIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetStreamProgressForLevelByName(string levelName);
        public static float GetStreamProgressForLevel(string levelName)
        {
            return GetStreamProgressForLevelByName(levelName);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CanStreamedLevelBeLoaded(int levelIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool CanStreamedLevelBeLoadedByName(string levelName);
        public static bool CanStreamedLevelBeLoaded(string levelName)
        {
            return CanStreamedLevelBeLoadedByName(levelName);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DontDestroyOnLoad(Object target);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool HasARGV(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetValueForARGV(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetBuildQueltVersion();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetNumericQueltVersion(string version);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CaptureScreenshot(string filename, int superSize);
        public static void CaptureScreenshot(string filename) { CaptureScreenshot(filename, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void OpenURL(string url);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_ExternalCall(string script);
        public static void ExternalCall(string functionName, params object[] args)
        {
            Internal_ExternalCall(functionName);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ForceCrash(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool RequestAdvertisingIdentifierAsync(AdvertisingIdentifierCallback delegateMethod);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AsyncOperation RequestUserAuthorization(UserAuthorization mode);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool HasUserAuthorization(UserAuthorization mode);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ReplyToUserAuthorizationRequest(bool reply, bool remember);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GetUserAuthorizationRequestMode_Internal();
        public static UserAuthorization GetUserAuthorizationRequestMode()
        {
            return (UserAuthorization)GetUserAuthorizationRequestMode_Internal();
        }
    }

    // The managed event system's calls of its listeners: the methods whose
    // handles the GC handle's array holds, each on the target.
    class WeakListenerBindings
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void InvokeCallbacks(object inst, System.Runtime.InteropServices.GCHandle gchandle,
                                                  object[] parameters);
    }

    public partial class Behaviour
    {
        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool isActiveAndEnabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }
}
