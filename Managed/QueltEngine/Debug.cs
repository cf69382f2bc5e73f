using System;
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public enum LogType
    {
        Error = 0,
        Assert = 1,
        Warning = 2,
        Log = 3,
        Exception = 4,
    }

    // Where script log messages enter the engine's log.
    sealed class DebugLogHandler
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_Log(LogType level, string msg, Object obj);
    }

    public static class Debug
    {
        static string Text(object message)
        {
            return message != null ? message.ToString() : "Null";
        }

        public static void Log(object message)
        {
            DebugLogHandler.Internal_Log(LogType.Log, Text(message), null);
        }

        public static void Log(object message, Object context)
        {
            DebugLogHandler.Internal_Log(LogType.Log, Text(message), context);
        }

        public static void LogWarning(object message)
        {
            DebugLogHandler.Internal_Log(LogType.Warning, Text(message), null);
        }

        public static void LogError(object message)
        {
            DebugLogHandler.Internal_Log(LogType.Error, Text(message), null);
        }
    }

    public partial class Application
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Quit();
    }
}
