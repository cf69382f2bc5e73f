using System;
using QueltEngine;

namespace ScriptingTests
{
    // Log calls as a game makes them, with a log handler that records what
    // it receives.
    public static class LogCalls
    {
        static string s_Received = "";

        static void Record(string condition, string stackTrace, LogType type)
        {
            s_Received += (int)type + ":" + condition + ";";
        }

        public static void Log(int type, string message) { DebugLogHandler_Log(type, message); }

        static void DebugLogHandler_Log(int type, string message)
        {
            // The handler's entry point with any type, as the managed log
            // handler passes it.
            typeof(Debug)
                .Assembly.GetType("QueltEngine.DebugLogHandler")
                .GetMethod("Internal_Log",
                           System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static)
                .Invoke(null, new object[] { (LogType)type, message, null });
        }

        public static void Listen() { Application.logMessageReceived += Record; }
        public static void StopListening() { Application.logMessageReceived -= Record; }

        public static string TakeReceived()
        {
            string text = s_Received;
            s_Received = "";
            return text;
        }

        public static void Formats()
        {
            Debug.LogFormat("{0} and {1}", 1, "two");
            Debug.Assert(true, "never");
            Debug.Assert(false, "asserted");
            Debug.LogException(new InvalidOperationException("thrown"));
        }

        public static void Write(string text)
        {
            typeof(Debug)
                .Assembly.GetType("QueltEngine.QueltLogWriter")
                .GetMethod("WriteStringToQueltLog",
                           System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static)
                .Invoke(null, new object[] { text });
        }

        public static string Switches()
        {
            Debug.ClearDeveloperConsole();
            Debug.developerConsoleVisible = true;
            Application.stackTraceLogType = (StackTraceLogType)5;
            string text = Debug.developerConsoleVisible + "|" + (int)Application.stackTraceLogType;
            Application.stackTraceLogType = StackTraceLogType.ScriptOnly;
            return text;
        }
    }
}
