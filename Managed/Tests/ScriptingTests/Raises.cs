using System;
using System.Runtime.CompilerServices;

namespace ScriptingTests
{
    // Internal calls that the tests register; each raises into its caller.
    public static class Raises
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseArgument(string text);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseIfNull();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseNullObject();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseQuelt(string text);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseOutOfRange(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseArgumentNull(string name);

        static string Describe(Exception e) { return e.GetType().FullName + "|" + e.Message; }

        public static string CatchArgument(string text)
        {
            try
            {
                RaiseArgument(text);
                return "none";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }
        public static string CatchIfNull()
        {
            try
            {
                RaiseIfNull();
                return "none";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }
        public static string CatchNullObject()
        {
            try
            {
                RaiseNullObject();
                return "none";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }
        public static string CatchQuelt(string text)
        {
            try
            {
                RaiseQuelt(text);
                return "none";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }
        public static string CatchOutOfRange(int index)
        {
            try
            {
                RaiseOutOfRange(index);
                return "none";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }
        public static string CatchArgumentNull(string name)
        {
            try
            {
                RaiseArgumentNull(name);
                return "none";
            }
            catch (ArgumentNullException e)
            {
                return e.GetType().FullName + "|" + e.ParamName;
            }
        }

        public static void ThrowNested()
        {
            try
            {
                throw new InvalidOperationException("inner");
            }
            catch (Exception e)
            {
                throw new ArgumentException("outer", e);
            }
        }
        public static void ThrowWithMessage(string message) { throw new InvalidOperationException(message); }
    }

    public class Tracked
    {
        public string name;
        public Tracked next;
        public Tracked[] children;
        public Holder held;
        public Holder[] holders;
        public Tracked(string n) { name = n; }
    }
    public struct Holder
    {
        public int before;
        public Tracked item;
    }
    public class Untracked
    {
        public Tracked link;
    }

    // Static roots for the liveness tests.
    public static class LivenessRoots
    {
        public static Tracked cycle;
        public static Tracked[] array;
        public static Untracked indirect;
        public static Holder structRoot;

        public static void Build()
        {
            Tracked a = new Tracked("cycleA");
            Tracked b = new Tracked("cycleB");
            a.next = b;
            b.next = a;
            cycle = a;
            array = new Tracked[] { new Tracked("array0"), null, new Tracked("array2") };
            indirect = new Untracked();
            indirect.link = new Tracked("throughUntracked");
            indirect.link.held.item = new Tracked("inStruct");
            structRoot.item = new Tracked("staticStruct");
        }

        public static Tracked MakeRoot()
        {
            Tracked root = new Tracked("root");
            root.children = new Tracked[] { new Tracked("child0"), new Tracked("child1"), root };
            Holder[] holders = new Holder[2];
            holders[1].item = new Tracked("inStructArray");
            root.holders = holders;
            root.next = new Tracked("viaNext");
            return root;
        }

        public static Tracked MakeUnreachable() { return new Tracked("unreachable"); }
    }
}
