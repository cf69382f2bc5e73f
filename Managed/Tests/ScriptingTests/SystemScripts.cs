using System;
using QueltEngine;

namespace ScriptingTests
{
    // Machine, profiler, crash report and cache queries as a game makes them.
    public static class SystemCalls
    {
        static string Describe(Exception e) { return e.GetType().FullName + ":" + e.Message; }

        public static string RenderTextureFormat(int format)
        {
            try
            {
                return SystemInfo.SupportsRenderTextureFormat(format) ? "true" : "false";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string TextureFormat(int format)
        {
            try
            {
                return SystemInfo.SupportsTextureFormat(format) ? "true" : "false";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string Profile()
        {
            Profiler.enabled = true;
            Profiler.BeginSample("x");
            Profiler.EndSample();
            return Profiler.enabled + "|" + Profiler.supported + "|" +
                   (Profiler.logFile == null ? "null" : Profiler.logFile) + "|" +
                   (Profiler.GetTotalReservedMemory() >= Profiler.GetTotalAllocatedMemory());
        }

        public static string Reports() { return CrashReport.reportIds.Length + "|" + CrashReport.Remove("a"); }

        public static string Expiration(int seconds)
        {
            Caching.expirationDelay = seconds;
            return Caching.expirationDelay + "|" + Caching.GetVersionFromCache("u") + "|" +
                   Caching.DeleteFromCache("u") + "|" + SystemInfo.deviceType + "|" + (SystemInfo.processorCount >= 1);
        }
    }
}
