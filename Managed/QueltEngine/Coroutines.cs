using System;
using System.Collections;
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

        public WaitForSeconds(float seconds)
        {
            m_Seconds = seconds;
        }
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

        public object Current { get { return null; } }

        public bool MoveNext() { return keepWaiting; }

        public void Reset() { }
    }

    // Waits for this many seconds of real time: unaffected by Time.timeScale.
    public class WaitForSecondsRealtime : CustomYieldInstruction
    {
        readonly float m_WaitUntil;

        public WaitForSecondsRealtime(float time)
        {
            m_WaitUntil = Time.realtimeSinceStartup + time;
        }

        public override bool keepWaiting { get { return Time.realtimeSinceStartup < m_WaitUntil; } }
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

        public override bool keepWaiting { get { return !m_Predicate(); } }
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

        public override bool keepWaiting { get { return m_Predicate(); } }
    }

    // A started coroutine; holds the engine's record until it is collected.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Coroutine : YieldInstruction
    {
        internal IntPtr m_Ptr;

        private Coroutine()
        {
        }

        ~Coroutine()
        {
            ReleaseCoroutine(m_Ptr);
        }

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

        public extern bool isDone { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // From 0 to 1; a scene load that may not activate yet stops at 0.9.
        public extern float progress { [MethodImpl(MethodImplOptions.InternalCall)] get; }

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

    // A download; yield it to wait until it is done.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class WWW
    {
        internal IntPtr m_Ptr;
    }

    // Coroutine starts by name whose argument the engine cannot pass itself.
    static class SetupCoroutine
    {
        static object InvokeMember(object behaviour, string name, object variable)
        {
            object[] args = variable != null ? new object[] { variable } : null;
            return behaviour.GetType().InvokeMember(name,
                BindingFlags.InvokeMethod | BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Instance,
                null, behaviour, args, null, null, null);
        }
    }

    public partial class MonoBehaviour
    {
        public Coroutine StartCoroutine(IEnumerator routine)
        {
            return StartCoroutine_Auto(routine);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Coroutine StartCoroutine_Auto(IEnumerator routine);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Coroutine StartCoroutine(string methodName, object value);

        public Coroutine StartCoroutine(string methodName)
        {
            return StartCoroutine(methodName, null);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StopCoroutine(string methodName);

        public void StopCoroutine(IEnumerator routine)
        {
            StopCoroutineViaEnumerator_Auto(routine);
        }

        public void StopCoroutine(Coroutine routine)
        {
            StopCoroutine_Auto(routine);
        }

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

        public void CancelInvoke()
        {
            Internal_CancelInvokeAll();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CancelInvoke(string methodName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_CancelInvokeAll();

        public bool IsInvoking()
        {
            return Internal_IsInvokingAll();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsInvoking(string methodName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool Internal_IsInvokingAll();

        public static void print(object message)
        {
            Debug.Log(message);
        }
    }
}
