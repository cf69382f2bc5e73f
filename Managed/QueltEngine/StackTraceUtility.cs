// Exception and stack texts for the engine's log.
using System;
using System.Diagnostics;
using System.Reflection;
using System.Text;

namespace QueltEngine
{
    // Turns exceptions into the texts the engine logs: "Type: message" and
    // one line per frame, "Class:Method (parameters) (at file:line)" where the
    // debug data knows the location.
    public static class StackTraceUtility
    {
        static string projectFolder = "";

        // The engine's folder with "\\" separators; stripped from file paths.
        internal static void SetProjectFolder(string folder)
        {
            projectFolder = folder == null ? "" : folder.Replace("\\", "/");
        }

        internal static string ExtractStackTrace()
        {
            StringBuilder trace = new StringBuilder();
            AppendFrames(trace, new StackTrace(1, true));
            return trace.ToString();
        }

        internal static string PostprocessStacktrace(string oldString, bool stripEngineInternalInformation)
        {
            if (oldString == null)
                return "";
            if (projectFolder.Length == 0)
                return oldString;
            return oldString.Replace(projectFolder, "");
        }

        internal static void ExtractStringFromExceptionInternal(object exceptionObject, out string message,
                                                                out string stackTrace)
        {
            if (exceptionObject == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with null exception");
            Exception exception = exceptionObject as Exception;
            if (exception == null)
                throw new ArgumentException(
                    "ExtractStringFromExceptionInternal called with an exception that was not of type System.Exception");

            StringBuilder trace = new StringBuilder();
            message = "";
            for (Exception current = exception; current != null; current = current.InnerException)
            {
                string text = current.Message == null || current.Message.Length == 0
                                  ? current.GetType().Name
                                  : current.GetType().Name + ": " + current.Message;
                if (current == exception)
                    message = text;
                else
                    trace.Append("Rethrow as ").Append(text).Append('\n');
                AppendFrames(trace, new StackTrace(current, true));
            }
            stackTrace = trace.ToString();
        }

        static void AppendFrames(StringBuilder trace, StackTrace frames)
        {
            for (int i = 0; i < frames.FrameCount; ++i)
            {
                StackFrame frame = frames.GetFrame(i);
                MethodBase method = frame.GetMethod();
                if (method == null)
                    continue;
                Type type = method.DeclaringType;
                if (type != null)
                    trace.Append(type.FullName).Append(':');
                trace.Append(method.Name).Append(" (");
                ParameterInfo[] parameters = method.GetParameters();
                for (int p = 0; p < parameters.Length; ++p)
                {
                    if (p > 0)
                        trace.Append(", ");
                    trace.Append(parameters[p].ParameterType.Name);
                }
                trace.Append(')');
                string file = frame.GetFileName();
                if (file != null && file.Length > 0)
                    trace.Append(" (at ")
                        .Append(file.Replace('\\', '/'))
                        .Append(':')
                        .Append(frame.GetFileLineNumber())
                        .Append(')');
                trace.Append('\n');
            }
        }
    }
}
