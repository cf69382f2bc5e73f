using System;
using System.Text;

namespace ScriptingTests.RunOnLoad
{
    // What the run-on-load methods did, in the order they ran.
    public static class Journal
    {
        static StringBuilder entries = new StringBuilder();

        public static void Record(string entry)
        {
            if (entries.Length > 0)
                entries.Append(',');
            entries.Append(entry);
        }

        public static string Take()
        {
            string text = entries.ToString();
            entries.Length = 0;
            return text;
        }
    }

    // Stands for a class of the engine's own managed code.
    public static class EngineHooks
    {
        public static void BeforeScene() { Journal.Record("engine-before"); }
        public static void AfterScene() { Journal.Record("engine-after"); }
    }

    public class GameHooks
    {
        public static void BeforeScene() { Journal.Record("game-before"); }
        public static void AfterScene() { Journal.Record("game-after"); }
        public static void Five() { Journal.Record("5"); }
        public static void One() { Journal.Record("1"); }
        public static void Three() { Journal.Record("3"); }
        public static void Throws()
        {
            Journal.Record("throws");
            throw new InvalidOperationException("run-on-load failure");
        }
    }

    // Its run-on-load method is found on the base class.
    public class DerivedHooks : GameHooks
    {
    }
}
