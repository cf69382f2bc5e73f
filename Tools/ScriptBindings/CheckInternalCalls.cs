// Compares the InternalCall externs of a compiled engine assembly with the
// internal-call name list: every extern needs a row, every row an extern.
// Usage: CheckInternalCalls.exe <name list> <assembly> [<stamp file>]
// Exit code 0 when they agree (the stamp file is then written), 1 otherwise,
// with one line per disagreement naming the method.
using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;

static class CheckInternalCalls
{
    const BindingFlags kAll = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance |
                              BindingFlags.Static | BindingFlags.DeclaredOnly;

    static Dictionary<string, string> ReadList(string path)
    {
        var rows = new Dictionary<string, string>();
        int lineNumber = 0;
        foreach (string raw in File.ReadAllLines(path))
        {
            ++lineNumber;
            string line = raw;
            int hash = line.IndexOf('#');
            if (hash >= 0)
                line = line.Substring(0, hash);
            string[] parts = line.Split(new[] { ' ', '\t' }, StringSplitOptions.RemoveEmptyEntries);
            if (parts.Length == 0 || parts[0] == "file" || parts[0] == "include")
                continue;
            if (parts.Length == 4 && parts[0] == "module")
                rows[parts[2] + "::" + parts[3]] = path + ":" + lineNumber;
            else if (parts.Length == 4)
                rows[parts[1] + "::" + parts[2]] = path + ":" + lineNumber;
        }
        return rows;
    }

    static Type[] TypesOf(Assembly assembly)
    {
        try
        {
            return assembly.GetTypes();
        }
        catch (ReflectionTypeLoadException e)
        {
            var loaded = new List<Type>();
            foreach (Type t in e.Types)
                if (t != null)
                    loaded.Add(t);
            return loaded.ToArray();
        }
    }

    static void Add(SortedSet<string> externs, Type type, MethodBase method)
    {
        if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) == 0)
            return;
        // Nested classes are written with a slash.
        externs.Add(type.FullName.Replace('+', '/') + "::" + method.Name);
    }

    static int Main(string[] args)
    {
        if (args.Length < 2)
        {
            Console.Error.WriteLine("usage: CheckInternalCalls.exe <name list> <assembly> [<stamp file>]");
            return 2;
        }
        Dictionary<string, string> rows = ReadList(args[0]);
        Assembly assembly = Assembly.ReflectionOnlyLoadFrom(args[1]);
        var externs = new SortedSet<string>(StringComparer.Ordinal);
        foreach (Type type in TypesOf(assembly))
        {
            foreach (MethodInfo method in type.GetMethods(kAll))
                Add(externs, type, method);
            foreach (ConstructorInfo ctor in type.GetConstructors(kAll))
                Add(externs, type, ctor);
        }

        int failures = 0;
        foreach (string name in externs)
        {
            if (!rows.ContainsKey(name))
            {
                Console.Error.WriteLine("{0}: error: the InternalCall extern {1} has no row in the name list", args[1], name);
                ++failures;
            }
        }
        var sortedRows = new List<string>(rows.Keys);
        sortedRows.Sort(StringComparer.Ordinal);
        foreach (string name in sortedRows)
        {
            if (!externs.Contains(name))
            {
                Console.Error.WriteLine("{0}: error: the row {1} has no InternalCall extern in {2}", rows[name], name,
                                        Path.GetFileName(args[1]));
                ++failures;
            }
        }
        if (failures > 0)
            return 1;
        if (args.Length > 2)
            File.WriteAllText(args[2], externs.Count + " internal calls agree with the name list\n");
        return 0;
    }
}
