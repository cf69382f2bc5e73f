using System;
using System.Reflection;
using System.Runtime.CompilerServices;

namespace ScriptingTests
{
    // Targets of the call layer's tests and benchmarks.
    public class Calls
    {
        public static int calls;

        public static void Empty(int a, int b) {}
        public static int Add(int a, int b)
        {
            ++calls;
            return a + b;
        }
        public static bool ReturnsTrue() { return true; }
        public static bool Throws() { throw new InvalidOperationException("boom"); }
        public static int One(int a) { return a; }
        public static int Five(int a, int b, int c, int d, int e) { return a + b + c + d + e; }
        public static string Echo(string text) { return text; }
        public static void TakesBase(Base value) {}
        public static float TakesFloat(float value) { return value; }
        public int Instance() { return 7; }
        public static string Concat(bool flag, long big, IntPtr pointer, Mode mode, float f)
        {
            return flag + "|" + big + "|" + pointer.ToInt64() + "|" + mode + "|" +
                   f.ToString(System.Globalization.CultureInfo.InvariantCulture);
        }
    }

    public enum Mode
    {
        Zero,
        One,
        Two,
        Three
    }

    public class Base
    {
        public void OnlyInBase() {}
        public void Overloaded(int x) {}
        public void Overloaded() {}
        public static void StaticInBase() {}
    }

    public class Derived : Base
    {
        public void Pick(int x) {}
        public static void Pick() {}
        public void Both() {}
        public static void Both(int x) {}
        public void Generic<T>() {}
        public void Generic(int x) {}
        public static MethodInfo ClosedGeneric()
        {
            return typeof(Derived).GetMethod("Generic", new Type[0]).MakeGenericMethod(typeof(int));
        }
        public static MethodInfo OpenGeneric() { return typeof(Derived).GetMethod("Generic", new Type[0]); }
    }

    public class Unrelated
    {
    }

    public class Box<T>
    {
        public T value;
        public T Get() { return value; }
    }
    public class IntBox : Box<int>
    {
    }
    public interface IShape
    {
    }
    public abstract class AbstractShape : IShape
    {
    }

    public class WithConstructor
    {
        public static int constructed;
        public WithConstructor() { ++constructed; }
    }

    public class WithoutDefaultConstructor
    {
        public static int constructed;
        public WithoutDefaultConstructor(int x) { ++constructed; }
    }

    public class ThrowingConstructor
    {
        public ThrowingConstructor() { throw new ArgumentException("from constructor"); }
    }

    // Not the core library's list.
    public class List<T>
    {
        public T[] items;
        public int size;
    }
}
