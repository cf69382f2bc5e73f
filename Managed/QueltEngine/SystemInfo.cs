// What the player reports of the machine and graphics device, beside the
// profiler, crash reports and the cache of downloaded bundles.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct Hash128
    {
        uint m_u32_0;
        uint m_u32_1;
        uint m_u32_2;
        uint m_u32_3;

        public Hash128(uint u32_0, uint u32_1, uint u32_2, uint u32_3)
        {
            m_u32_0 = u32_0;
            m_u32_1 = u32_1;
            m_u32_2 = u32_2;
            m_u32_3 = u32_3;
        }

        // 32 lowercase hex digits, two per byte in memory order.
        public override string ToString() { return Internal_Hash128ToString(m_u32_0, m_u32_1, m_u32_2, m_u32_3); }

        // Hex pairs into bytes; other characters count as 0.
        public static Hash128 Parse(string hashString)
        {
            Hash128 hash;
            INTERNAL_CALL_Parse(hashString, out hash);
            return hash;
        }

        public bool isValid
        {
            get { return m_u32_0 != 0 || m_u32_1 != 0 || m_u32_2 != 0 || m_u32_3 != 0; }
        }

        public override bool Equals(object obj)
        {
            if (!(obj is Hash128))
                return false;
            Hash128 other = (Hash128)obj;
            return this == other;
        }
        public override int GetHashCode() { return (int)(m_u32_0 ^ m_u32_1 ^ m_u32_2 ^ m_u32_3); }
        public static bool operator ==(Hash128 a, Hash128 b)
        {
            return a.m_u32_0 == b.m_u32_0 && a.m_u32_1 == b.m_u32_1 && a.m_u32_2 == b.m_u32_2 && a.m_u32_3 == b.m_u32_3;
        }
        public static bool operator !=(Hash128 a, Hash128 b) { return !(a == b); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Parse(string hashString, out Hash128 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string Internal_Hash128ToString(uint d0, uint d1, uint d2, uint d3);
    }

    // The machine and the graphics device as this player reports them.
    public sealed class SystemInfo
    {
        public static extern string operatingSystem
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern string processorType
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern int processorFrequency
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern int processorCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern int systemMemorySize
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern string deviceUniqueIdentifier
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern string deviceName
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern string deviceModel
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern int deviceType
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern string graphicsDeviceName
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern string graphicsDeviceVendor
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern string graphicsDeviceVersion
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern int graphicsDeviceID
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern int graphicsDeviceVendorID
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern int graphicsShaderLevel
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern int graphicsMemorySize
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern int graphicsDeviceType
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern bool graphicsMultiThreaded
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern int maxTextureSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern int npotSupport
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern bool supportsRenderTextures
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern bool supportsRenderToCubemap
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern bool supportsImageEffects
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern bool supportsShadows
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern bool supportsRawShadowDepthSampling
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern bool supports3DTextures
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern bool supportsComputeShaders
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern bool supportsInstancing
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern bool supportsStencil
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern bool supportsSparseTextures
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern int supportedRenderTargetCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern bool supportsAccelerometer
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern bool supportsGyroscope
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern bool supportsLocationService
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern bool supportsVibration
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool SupportsRenderTextureFormat(int format);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool SupportsTextureFormat(int format);
    }

    // The profiler is not part of this build: only the memory totals answer.
    public sealed class Profiler
    {
        public static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool enableBinaryLog
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern string logFile
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool supported
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern int maxNumberOfSamplesPerFrame
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern uint usedHeapSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void AddFramesFromFile(string file);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void BeginSample(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void BeginSampleOnly(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EndSample();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetRuntimeMemorySize(Object o);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern uint GetMonoHeapSize();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern uint GetMonoUsedSize();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern uint GetTotalAllocatedMemory();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern uint GetTotalReservedMemory();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern uint GetTotalUnusedReservedMemory();
    }

    // This player keeps no crash reports.
    public sealed class CrashReport
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string[] GetReports();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string GetReportData(string id, out double secondsSinceUnixEpoch, out string text);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool RemoveReport(string id);

        public static string[] reportIds
        {
            get { return GetReports(); }
        }
        public static bool Remove(string id) { return RemoveReport(id); }
    }

    // The folder of downloaded asset bundles kept between runs.
    public sealed class Caching
    {
        public static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool compressionEnabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool ready
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern long spaceOccupied
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern long spaceUsed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern long spaceFree
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern long spaceAvailable
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern long maximumAvailableDiskSpace
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int expirationDelay
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern CacheIndex[] index
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CleanCache();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CleanNamedCache(string name);
        public static bool IsVersionCached(string url, Hash128 hash)
        {
            return INTERNAL_CALL_IsVersionCached(url, ref hash);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_IsVersionCached(string url, ref Hash128 hash);
        public static bool MarkAsUsed(string url, Hash128 hash) { return INTERNAL_CALL_MarkAsUsed(url, ref hash); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_MarkAsUsed(string url, ref Hash128 hash);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetVersionFromCache(string url);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool DeleteFromCache(string url);
    }
}
