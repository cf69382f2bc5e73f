using System;
using System.Collections;
using System.Globalization;
using System.Text;
using QueltEngine;

namespace ScriptingTests
{
    // What the scripts of the coroutine, message and invocation tests did,
    // as space-separated words.
    public static class Trace
    {
        static StringBuilder text = new StringBuilder();

        public static void Add(string word)
        {
            if (text.Length > 0)
                text.Append(' ');
            text.Append(word);
        }

        public static string Take()
        {
            string result = text.ToString();
            text.Length = 0;
            return result;
        }

        public static void CollectGarbage()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
    }

    // Each coroutine adds "<tag>:<step>" as it goes.
    public class CoroutineScript : MonoBehaviour
    {
        // Hides the component's tag: the tests' own trace mark.
        public new string tag = "c";
        public object yielded;
        public Coroutine awaited;

        public IEnumerator NeverYields()
        {
            Trace.Add(tag + ":0");
            yield break;
        }

        public IEnumerator YieldsValue()
        {
            Trace.Add(tag + ":0");
            yield return yielded;
            Trace.Add(tag + ":1");
        }

        public IEnumerator YieldsTwice()
        {
            Trace.Add(tag + ":0");
            yield return yielded;
            Trace.Add(tag + ":1");
            yield return yielded;
            Trace.Add(tag + ":2");
        }

        public IEnumerator WaitsForNested()
        {
            Trace.Add(tag + ":0");
            yield return Nested();
            Trace.Add(tag + ":1");
        }

        IEnumerator Nested()
        {
            Trace.Add("nested:0");
            yield return null;
            Trace.Add("nested:1");
        }

        public IEnumerator WaitsForNestedThatNeverYields()
        {
            Trace.Add(tag + ":0");
            yield return NestedThatNeverYields();
            Trace.Add(tag + ":1");
        }

        IEnumerator NestedThatNeverYields()
        {
            Trace.Add("nested:0");
            yield break;
        }

        public IEnumerator WaitsForAwaited()
        {
            Trace.Add(tag + ":0");
            yield return awaited;
            Trace.Add(tag + ":1");
        }

        public IEnumerator Forever()
        {
            for (int step = 0;; ++step)
            {
                Trace.Add(tag + ":" + step);
                yield return yielded;
            }
        }

        public IEnumerator ThrowsAfterOneStep()
        {
            Trace.Add(tag + ":0");
            yield return null;
            throw new InvalidOperationException("coroutine failed");
        }

        public IEnumerator StopsItself()
        {
            Trace.Add(tag + ":0");
            StopCoroutine("StopsItself");
            yield return null;
            Trace.Add(tag + ":1");
        }

        public IEnumerator TakesFloat(float value)
        {
            Trace.Add("float:" + value.ToString(CultureInfo.InvariantCulture));
            yield break;
        }

        public IEnumerator TakesString(string value)
        {
            Trace.Add("string:" + value);
            yield break;
        }

        public IEnumerator TakesTwo(int a, int b)
        {
            Trace.Add("two");
            yield break;
        }

        public void NotACoroutine() { Trace.Add("plain"); }
    }
}

namespace ScriptingTests
{
    // The update benchmark's script: the least an Update can do.
    public class UpdateCounter : QueltEngine.MonoBehaviour
    {
        public static int updates;

        void Update() { ++updates; }

        // The same calls as one plain managed loop: the floor of the
        // update benchmarks.
        public static void UpdateAll(UpdateCounter[] all)
        {
            for (int i = 0; i < all.Length; ++i)
                all[i].Update();
        }
    }
}

namespace ScriptingTests
{
    // A wait whose seconds are not its first field.
    public class MisplacedSeconds : QueltEngine.YieldInstruction
    {
        public int before;
        public float m_Seconds;
    }
}
