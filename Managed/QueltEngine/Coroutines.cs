// Coroutines and what they yield: the wait instructions, asynchronous
// operations and downloads, and the engine's entry point that steps a
// coroutine.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    // What a coroutine yields to say when it wants its next step. Native code
    // reads the first field of each kind in place: keep it first.
    [StructLayout(LayoutKind.Sequential)]
    public class YieldInstruction
    {
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class WaitForSeconds : YieldInstruction
    {
        internal float m_Seconds;

        public WaitForSeconds(float seconds) { m_Seconds = seconds; }
    }

    public sealed class WaitForFixedUpdate : YieldInstruction
    {
    }

    public sealed class WaitForEndOfFrame : YieldInstruction
    {
    }

    // A yield instruction written in script code. The engine runs a yielded
    // enumerator as a nested coroutine: MoveNext is asked at once and then
    // once a frame, after Update, while it answers true; the waiting
    // coroutine goes on in the step where it answers false, or in the next
    // frame when it answers false at once.
    public abstract class CustomYieldInstruction : IEnumerator
    {
        public abstract bool keepWaiting { get; }

        public object Current
        {
            get { return null; }
        }

        public bool MoveNext() { return keepWaiting; }

        public void Reset() {}
    }

    // Waits for this many seconds of real time: unaffected by Time.timeScale.
    public class WaitForSecondsRealtime : CustomYieldInstruction
    {
        readonly float m_WaitUntil;

        public WaitForSecondsRealtime(float time) { m_WaitUntil = Time.realtimeSinceStartup + time; }

        public override bool keepWaiting
        {
            get { return Time.realtimeSinceStartup < m_WaitUntil; }
        }
    }

    // Waits until the predicate is true.
    public sealed class WaitUntil : CustomYieldInstruction
    {
        readonly Func<bool> m_Predicate;

        public WaitUntil(Func<bool> predicate)
        {
            if (predicate == null)
                throw new ArgumentNullException("predicate");
            m_Predicate = predicate;
        }

        public override bool keepWaiting
        {
            get { return !m_Predicate(); }
        }
    }

    // Waits while the predicate is true.
    public sealed class WaitWhile : CustomYieldInstruction
    {
        readonly Func<bool> m_Predicate;

        public WaitWhile(Func<bool> predicate)
        {
            if (predicate == null)
                throw new ArgumentNullException("predicate");
            m_Predicate = predicate;
        }

        public override bool keepWaiting
        {
            get { return m_Predicate(); }
        }
    }

    // A started coroutine; holds the engine's record until it is collected.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Coroutine : YieldInstruction
    {
        internal IntPtr m_Ptr;

        private Coroutine() {}

        ~Coroutine() { ReleaseCoroutine(m_Ptr); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static void ReleaseCoroutine(IntPtr ptr);
    }

    // An engine operation that finishes later; yield it to wait for it.
    [StructLayout(LayoutKind.Sequential)]
    public class AsyncOperation : YieldInstruction
    {
        internal IntPtr m_Ptr;

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalDestroy();

        ~AsyncOperation() { InternalDestroy(); }

        public extern bool isDone
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // From 0 to 1; a scene load that may not activate yet stops at 0.9.
        public extern float progress
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // Which queued operation the loader takes first; never negative.
        public extern int priority
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // False holds a loaded scene back until it is set to true again.
        public extern bool allowSceneActivation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    // A download: made by the constructor, read once done (yield it, or wait
    // for isDone). Dispose cancels it; the finaliser only lets it go.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class WWW : IDisposable
    {
        internal IntPtr m_Ptr;

        public WWW(string url) { InitWWW(url, null, null); }
        public WWW(string url, byte[] postData) { InitWWW(url, postData, null); }
        public WWW(string url, byte[] postData, Dictionary<string, string> headers)
        {
            InitWWW(url, postData, FlattenedHeaders(headers));
        }
        // A cached bundle download: LoadFromCacheOrDownload.
        internal WWW(string url, Hash128 hash, uint crc) { INTERNAL_CALL_WWW(this, url, ref hash, crc); }

        ~WWW() { DestroyWWW(false); }
        public void Dispose() { DestroyWWW(true); }

        public static WWW LoadFromCacheOrDownload(string url, int version)
        {
            return LoadFromCacheOrDownload(url, version, 0);
        }
        public static WWW LoadFromCacheOrDownload(string url, int version, uint crc)
        {
            return new WWW(url, new Hash128(0, 0, 0, (uint)version), crc);
        }
        public static WWW LoadFromCacheOrDownload(string url, Hash128 hash) { return new WWW(url, hash, 0); }
        public static WWW LoadFromCacheOrDownload(string url, Hash128 hash, uint crc)
        {
            return new WWW(url, hash, crc);
        }

        public extern bool isDone
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float progress
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float uploadProgress
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int bytesDownloaded
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern string error
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern string url
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern ThreadPriority threadPriority
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern AssetBundle assetBundle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern byte[] bytes
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int size
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern MovieTexture movie
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern string responseHeadersString
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // The body as text: UTF-8, without a byte order mark.
        public string text
        {
            get {
                byte[] data = bytes;
                if (data == null)
                    return null;
                int start = data.Length >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF ? 3 : 0;
                return System.Text.Encoding.UTF8.GetString(data, start, data.Length - start);
            }
        }

        // The status line under "STATUS", the other headers under their
        // names in upper case; a later header replaces an earlier one.
        public Dictionary<string, string> responseHeaders
        {
            get {
                var result = new Dictionary<string, string>();
                string headers = responseHeadersString;
                if (string.IsNullOrEmpty(headers))
                    return result;
                string[] lines = headers.Split(new[] { '\n' }, StringSplitOptions.RemoveEmptyEntries);
                int index = 0;
                foreach (string raw in lines)
                {
                    string line = raw.TrimEnd('\r');
                    if (line.Length == 0)
                        continue;
                    if (index++ == 0 && line.StartsWith("HTTP", StringComparison.Ordinal))
                    {
                        result["STATUS"] = line;
                        continue;
                    }
                    int colon = line.IndexOf(':');
                    if (colon <= 0)
                        continue;
                    result[line.Substring(0, colon).Trim().ToUpperInvariant()] = line.Substring(colon + 1).Trim();
                }
                return result;
            }
        }

        public Texture2D texture
        {
            get { return GetTexture(false); }
        }
        public Texture2D textureNonReadable
        {
            get { return GetTexture(true); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void LoadImageIntoTexture(Texture2D tex);

        public AudioClip audioClip
        {
            get { return GetAudioClip(true); }
        }
        public AudioClip GetAudioClip(bool threeD) { return GetAudioClip(threeD, false); }
        public AudioClip GetAudioClip(bool threeD, bool stream)
        {
            return GetAudioClip(threeD, stream, AudioType.UNKNOWN);
        }
        public AudioClip GetAudioClip(bool threeD, bool stream, AudioType audioType)
        {
            return GetAudioClipInternal(threeD, threeD, stream, audioType);
        }

        // Reads a file:// URL at once; any other URL gives what has arrived.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetURL(string url);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool enforceWebSecurityRestrictions();

        static string[] FlattenedHeaders(Dictionary<string, string> headers)
        {
            if (headers == null)
                return null;
            var pairs = new string[headers.Count * 2];
            int i = 0;
            foreach (KeyValuePair<string, string> header in headers)
            {
                pairs[i++] = header.Key;
                pairs[i++] = header.Value;
            }
            return pairs;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InitWWW(string url, byte[] postData, string[] iHeaders);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_WWW(WWW self, string url, ref Hash128 hash, uint crc);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void DestroyWWW(bool cancel);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Texture2D GetTexture(bool markNonReadable);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern AudioClip GetAudioClipInternal(bool threeD, bool clipThreeD, bool stream, AudioType audioType);
    }

    // Coroutine starts by name whose argument the engine cannot pass itself.
    static class SetupCoroutine
    {
        static object InvokeMember(object behaviour, string name, object variable)
        {
            object[] args = variable != null ? new object[] { variable } : null;
            return behaviour.GetType().InvokeMember(
                name, BindingFlags.InvokeMethod | BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Instance,
                null, behaviour, args, null, null, null);
        }
    }

    public partial class MonoBehaviour
    {
        public Coroutine StartCoroutine(IEnumerator routine) { return StartCoroutine_Auto(routine); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Coroutine StartCoroutine_Auto(IEnumerator routine);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Coroutine StartCoroutine(string methodName, object value);

        public Coroutine StartCoroutine(string methodName) { return StartCoroutine(methodName, null); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StopCoroutine(string methodName);

        public void StopCoroutine(IEnumerator routine) { StopCoroutineViaEnumerator_Auto(routine); }

        public void StopCoroutine(Coroutine routine) { StopCoroutine_Auto(routine); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void StopCoroutineViaEnumerator_Auto(IEnumerator routine);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void StopCoroutine_Auto(Coroutine routine);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StopAllCoroutines();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Invoke(string methodName, float time);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InvokeRepeating(string methodName, float time, float repeatRate);

        public void CancelInvoke() { Internal_CancelInvokeAll(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CancelInvoke(string methodName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_CancelInvokeAll();

        public bool IsInvoking() { return Internal_IsInvokingAll(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsInvoking(string methodName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool Internal_IsInvokingAll();

        public static void print(object message) { Debug.Log(message); }
    }
}
