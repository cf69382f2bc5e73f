using System;
using QueltEngine;

namespace ScriptingTests
{
    // A behaviour to switch on and off.
    public class Toggled : MonoBehaviour
    {
    }

    public class Listener
    {
        public string heard = "";
        public void A(string x) { heard += "A" + x; }
        public void B(string x) { throw new InvalidOperationException("listener B"); }
        public void C(string x) { heard += "C" + x; }
    }

    // Application and behaviour calls as a game makes them; results as text.
    public static class ApplicationCalls
    {
        static string s_Heard = "";

        // Each delegate adds its tag and what it was given to the heard text.
        public static string AskForAdvertisingIdentifier(string tag, bool throws)
        {
            bool answer = Application.RequestAdvertisingIdentifierAsync(
                (id, tracking, error) =>
                {
                    s_Heard += "[" + tag + ":" + id + ":" + tracking + ":" + error + "]";
                    if (throws)
                        throw new InvalidOperationException("delegate " + tag);
                });
            return answer.ToString();
        }

        public static string TakeHeard()
        {
            string heard = s_Heard;
            s_Heard = "";
            return heard;
        }

        public static string StreamProgress()
        {
            int count = Application.levelCount;
            return Application.GetStreamProgressForLevel(-1) + "|" + Application.GetStreamProgressForLevel(count) +
                   "|" + Application.GetStreamProgressForLevel("nothing") + "|" +
                   Application.CanStreamedLevelBeLoaded(-1) + "|" + Application.CanStreamedLevelBeLoaded(count);
        }

        public static string ArgumentValue(string name)
        {
            return "[" + Application.GetValueForARGV(name) + "]" + Application.HasARGV(name);
        }

        public static void Screenshot(string name, int factor) { Application.CaptureScreenshot(name, factor); }

        public static string AskTwice()
        {
            AsyncOperation first = Application.RequestUserAuthorization((UserAuthorization)4);
            AsyncOperation second = Application.RequestUserAuthorization((UserAuthorization)8);
            string text = (first != null) + "|" + (second != null) + "|" +
                          Application.HasUserAuthorization((UserAuthorization)0) + "|" +
                          Application.HasUserAuthorization((UserAuthorization)4) + "|" +
                          (int)Application.GetUserAuthorizationRequestMode();
            Application.ReplyToUserAuthorizationRequest(true, false);
            return text + "|" + Application.HasUserAuthorization((UserAuthorization)4) + "|" +
                   (int)Application.GetUserAuthorizationRequestMode();
        }

        public static void ForceCrash(int mode) { Application.ForceCrash(mode); }

        public static string QuitThenCancel()
        {
            Application.Quit();
            Application.CancelQuit();
            return "ok";
        }

        public static string Facts()
        {
            return Application.platform + "|" + Application.isEditor + "|" + Application.queltVersion + "|" +
                   Application.internetReachability + "|" + Application.GetNumericQueltVersion("5.3.1p2") + "|" +
                   Application.RequestAdvertisingIdentifierAsync(null);
        }

        public static string InvokeListeners()
        {
            Listener listener = new Listener();
            IntPtr[] methods = {
                typeof(Listener).GetMethod("A").MethodHandle.Value,
                typeof(Listener).GetMethod("B").MethodHandle.Value,
                typeof(Listener).GetMethod("C").MethodHandle.Value,
            };
            System.Runtime.InteropServices.GCHandle handle = System.Runtime.InteropServices.GCHandle.Alloc(methods);
            typeof(Application)
                .Assembly.GetType("QueltEngine.WeakListenerBindings")
                .GetMethod("InvokeCallbacks")
                .Invoke(null, new object[] { listener, handle, new object[] { "x" } });
            typeof(Application)
                .Assembly.GetType("QueltEngine.WeakListenerBindings")
                .GetMethod("InvokeCallbacks")
                .Invoke(null, new object[] { null, handle, new object[] { "y" } });
            handle.Free();
            return listener.heard;
        }

        public static string Enable(Behaviour b, bool value)
        {
            try
            {
                b.enabled = value;
                return b.enabled + "|" + b.isActiveAndEnabled;
            }
            catch (Exception e)
            {
                return e.GetType().FullName + ":" + e.Message;
            }
        }
    }
}
