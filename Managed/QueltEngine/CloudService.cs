// A script's handle on one cloud service: its events, its posts and its
// small files. Objects of one service type share the native service.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine.Cloud.Service
{
    public enum CloudServiceType
    {
        UnknownType = 0,
        Analytics = 1,
        EditorAnalytics = 2,
    }

    [Flags]
    public enum CloudEventFlags
    {
        None = 0,
        HighPriority = 1,
        CacheImmediately = 2,
    }

    // How the service posts its stored events.
    [StructLayout(LayoutKind.Sequential)]
    public class CloudServiceConfig
    {
        public int maxNumberOfEventInGroup = 1;
        public int sessionExpiryInSeconds = 2592000;
        public int maxContinuousRequest = 20;
        public int maxContinuousRequestTimeoutInSeconds = 60;
        public string sessionHeaderName = "header";
        public string eventsHeaderName = "events";
        public string eventsEndPoint = "";
        public int[] networkFailureRetryTimeoutInSeconds;
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class CloudService : IDisposable
    {
        internal IntPtr m_Ptr;

        public CloudService(CloudServiceType serviceType) { InternalCreate(serviceType); }

        ~CloudService() { InternalDestroy(); }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void InternalCreate(CloudServiceType serviceType);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void InternalDestroy();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool Initialize(string projectId);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool StartEventHandler(string sessionInfo, int maxNumberOfEventInQueue, int maxEventTimeoutInSec);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool PauseEventHandler(bool flushEvents);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool StopEventHandler();

        public bool StartEventDispatcher(CloudServiceConfig serviceConfig, Dictionary<string, string> headers)
        {
            return InternalStartEventDispatcher(serviceConfig, HeaderPairs(headers));
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern bool InternalStartEventDispatcher(CloudServiceConfig serviceConfig, string[] headers);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool PauseEventDispatcher();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool StopEventDispatcher();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ResetNetworkRetryIndex();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool QueueEvent(string eventData, CloudEventFlags flags);

        // The method is called with the file name, the ETag, whether the file
        // changed and the status code when the download ends.
        public bool SaveFileFromServer(string fileName, string url, Dictionary<string, string> headers, object d,
                                       string methodName)
        {
            return InternalSaveFileFromServer(fileName, url, HeaderPairs(headers), d, methodName);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern bool InternalSaveFileFromServer(string fileName, string url, string[] headers, object d,
                                                        string methodName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SaveFile(string fileName, string data);

        // Null when the file is missing or empty.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string RestoreFile(string fileName);

        public extern string serviceFolderName
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        static string[] HeaderPairs(Dictionary<string, string> headers)
        {
            if (headers == null)
                return new string[0];
            string[] pairs = new string[headers.Count * 2];
            int i = 0;
            foreach (KeyValuePair<string, string> header in headers)
            {
                pairs[i++] = header.Key;
                pairs[i++] = header.Value;
            }
            return pairs;
        }
    }
}
