// Script logging: the Debug calls, the handler that carries them into the
// engine's log, and the log events scripts subscribe to.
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

    public enum StackTraceLogType
    {
        None = 0,
        ScriptOnly = 1,
        Full = 2,
    }

    // Where script log messages enter the engine's log.
    sealed class DebugLogHandler
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_Log(LogType level, string msg, Object obj);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_LogException(Exception exception, Object obj);
    }

    public static class Debug
    {
        static string Text(object message) { return message != null ? message.ToString() : "Null"; }

        public static void Log(object message) { DebugLogHandler.Internal_Log(LogType.Log, Text(message), null); }
        public static void Log(object message, Object context)
        {
            DebugLogHandler.Internal_Log(LogType.Log, Text(message), context);
        }
        public static void LogWarning(object message)
        {
            DebugLogHandler.Internal_Log(LogType.Warning, Text(message), null);
        }
        public static void LogWarning(object message, Object context)
        {
            DebugLogHandler.Internal_Log(LogType.Warning, Text(message), context);
        }
        public static void LogError(object message)
        {
            DebugLogHandler.Internal_Log(LogType.Error, Text(message), null);
        }
        public static void LogError(object message, Object context)
        {
            DebugLogHandler.Internal_Log(LogType.Error, Text(message), context);
        }

        public static void LogFormat(string format, params object[] args)
        {
            DebugLogHandler.Internal_Log(LogType.Log, string.Format(format, args), null);
        }
        public static void LogFormat(Object context, string format, params object[] args)
        {
            DebugLogHandler.Internal_Log(LogType.Log, string.Format(format, args), context);
        }
        public static void LogWarningFormat(string format, params object[] args)
        {
            DebugLogHandler.Internal_Log(LogType.Warning, string.Format(format, args), null);
        }
        public static void LogWarningFormat(Object context, string format, params object[] args)
        {
            DebugLogHandler.Internal_Log(LogType.Warning, string.Format(format, args), context);
        }
        public static void LogErrorFormat(string format, params object[] args)
        {
            DebugLogHandler.Internal_Log(LogType.Error, string.Format(format, args), null);
        }
        public static void LogErrorFormat(Object context, string format, params object[] args)
        {
            DebugLogHandler.Internal_Log(LogType.Error, string.Format(format, args), context);
        }

        public static void LogException(Exception exception) { DebugLogHandler.Internal_LogException(exception, null); }
        public static void LogException(Exception exception, Object context)
        {
            DebugLogHandler.Internal_LogException(exception, context);
        }

        // A failed assertion is logged as an assert entry; the script goes on.
        public static void Assert(bool condition)
        {
            if (!condition)
                DebugLogHandler.Internal_Log(LogType.Assert, "Assertion failed", null);
        }
        public static void Assert(bool condition, Object context)
        {
            if (!condition)
                DebugLogHandler.Internal_Log(LogType.Assert, "Assertion failed", context);
        }
        public static void Assert(bool condition, object message)
        {
            if (!condition)
                DebugLogHandler.Internal_Log(LogType.Assert, Text(message), null);
        }
        public static void Assert(bool condition, string message)
        {
            if (!condition)
                DebugLogHandler.Internal_Log(LogType.Assert, Text(message), null);
        }
        public static void Assert(bool condition, object message, Object context)
        {
            if (!condition)
                DebugLogHandler.Internal_Log(LogType.Assert, Text(message), context);
        }
        public static void Assert(bool condition, string message, Object context)
        {
            if (!condition)
                DebugLogHandler.Internal_Log(LogType.Assert, Text(message), context);
        }
        public static void AssertFormat(bool condition, string format, params object[] args)
        {
            if (!condition)
                DebugLogHandler.Internal_Log(LogType.Assert, string.Format(format, args), null);
        }
        public static void AssertFormat(bool condition, Object context, string format, params object[] args)
        {
            if (!condition)
                DebugLogHandler.Internal_Log(LogType.Assert, string.Format(format, args), context);
        }

        // Lines and rays are drawn only where a scene view shows them: a
        // player takes them and draws nothing.
        public static void DrawLine(Vector3 start, Vector3 end)
        {
            DrawLine(start, end, new Color(1, 1, 1, 1), 0.0f, true);
        }
        public static void DrawLine(Vector3 start, Vector3 end, Color color)
        {
            DrawLine(start, end, color, 0.0f, true);
        }
        public static void DrawLine(Vector3 start, Vector3 end, Color color, float duration)
        {
            DrawLine(start, end, color, duration, true);
        }
        public static void DrawLine(Vector3 start, Vector3 end, Color color, float duration, bool depthTest)
        {
            INTERNAL_CALL_DrawLine(ref start, ref end, ref color, duration, depthTest);
        }
        public static void DrawRay(Vector3 start, Vector3 dir)
        {
            DrawRay(start, dir, new Color(1, 1, 1, 1), 0.0f, true);
        }
        public static void DrawRay(Vector3 start, Vector3 dir, Color color) { DrawRay(start, dir, color, 0.0f, true); }
        public static void DrawRay(Vector3 start, Vector3 dir, Color color, float duration)
        {
            DrawRay(start, dir, color, duration, true);
        }
        public static void DrawRay(Vector3 start, Vector3 dir, Color color, float duration, bool depthTest)
        {
            DrawLine(start, start + dir, color, duration, depthTest);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DrawLine(ref Vector3 start, ref Vector3 end, ref Color color, float duration,
                                                  bool depthTest);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Break();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DebugBreak();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ClearDeveloperConsole();
        public static extern bool developerConsoleVisible
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool isDebugBuild
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void OpenConsoleFile();
    }

    // The console writer's way into the engine's log.
    sealed class QueltLogWriter
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void WriteStringToQueltLog(string s);
    }

    public sealed class QueltEventQueueSystem
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern IntPtr GetGlobalEventQueue();
    }

    public partial class Application
    {
        public delegate void LogCallback(string condition, string stackTrace, LogType type);

        static volatile LogCallback s_LogCallbackHandler;
        static volatile LogCallback s_LogCallbackHandlerThreaded;

        // Entries logged on the main thread.
        public static event LogCallback logMessageReceived
        {
            add
            {
                s_LogCallbackHandler += value;
                SetLogCallbackDefined(true);
            }
            remove
            {
                s_LogCallbackHandler -= value;
                SetLogCallbackDefined(HasHandlers());
            }
        }

        // Entries logged on any thread.
        public static event LogCallback logMessageReceivedThreaded
        {
            add
            {
                s_LogCallbackHandlerThreaded += value;
                SetLogCallbackDefined(true);
            }
            remove
            {
                s_LogCallbackHandlerThreaded -= value;
                SetLogCallbackDefined(HasHandlers());
            }
        }

        static bool HasHandlers() { return s_LogCallbackHandler != null || s_LogCallbackHandlerThreaded != null; }

        static void CallLogCallback(string logString, string stackTrace, LogType type, bool invokedOnMainThread)
        {
            if (invokedOnMainThread)
            {
                LogCallback handler = s_LogCallbackHandler;
                if (handler != null)
                    handler(logString, stackTrace, type);
            }
            LogCallback threaded = s_LogCallbackHandlerThreaded;
            if (threaded != null)
                threaded(logString, stackTrace, type);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetLogCallbackDefined(bool defined);

        public static extern StackTraceLogType stackTraceLogType
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Quit();
    }
}
