// Checks that every InternalCall extern of a compiled engine assembly can be
// reached by a game's scripts: the extern is visible outside the assembly,
// or a visible member calls it, directly or through members of the assembly
// that are not visible themselves (read from their IL). Externs the engine
// alone calls are listed, each with its reason, in the exceptions file.
// Usage: CheckPublicWays.exe <exceptions file> <assembly> [<stamp file> [<API list>]]
// Exit code 0 when every extern has a way in and every listed exception is
// an extern without one (the stamp file is then written, and the API list: a
// Markdown page of every visible type's public members, internal calls
// marked), 1 otherwise, with one line per fault naming the method.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Text;
using System.Reflection.Emit;

static class CheckPublicWays
{
    const BindingFlags kAll = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance |
                              BindingFlags.Static | BindingFlags.DeclaredOnly;

    static readonly Dictionary<short, OpCode> s_OpCodes = ReadOpCodes();

    static Dictionary<short, OpCode> ReadOpCodes()
    {
        var codes = new Dictionary<short, OpCode>();
        foreach (FieldInfo field in typeof(OpCodes).GetFields(BindingFlags.Public | BindingFlags.Static))
        {
            OpCode code = (OpCode)field.GetValue(null);
            codes[code.Value] = code;
        }
        return codes;
    }

    static string NameOf(MethodBase method)
    {
        // Nested classes are written with a slash, as in the name list.
        return method.DeclaringType.FullName.Replace('+', '/') + "::" + method.Name;
    }

    static bool IsVisibleType(Type type)
    {
        for (; type != null; type = type.DeclaringType)
        {
            bool visible = type.IsNested ? (type.IsNestedPublic || type.IsNestedFamily || type.IsNestedFamORAssem)
                                         : type.IsPublic;
            if (!visible)
                return false;
        }
        return true;
    }

    // A way in of its own: what a script can call or override, and what
    // the runtime calls by itself (finalizers, type initializers).
    static bool IsEntry(MethodBase method)
    {
        if (method.Name == "Finalize" || method.IsConstructor && method.IsStatic)
            return true;
        return IsVisibleType(method.DeclaringType) && (method.IsPublic || method.IsFamily || method.IsFamilyOrAssembly);
    }

    static int OperandSize(OperandType type, byte[] il, int at)
    {
        switch (type)
        {
        case OperandType.InlineNone: return 0;
        case OperandType.ShortInlineBrTarget:
        case OperandType.ShortInlineI:
        case OperandType.ShortInlineVar: return 1;
        case OperandType.InlineVar: return 2;
        case OperandType.InlineI8:
        case OperandType.InlineR: return 8;
        case OperandType.InlineSwitch: return 4 + 4 * BitConverter.ToInt32(il, at);
        default: return 4;
        }
    }

    // The members of this module that the method's body calls or takes the
    // address of.
    static IEnumerable<MethodBase> Callees(MethodBase method, Module module)
    {
        MethodBody body;
        try
        {
            body = method.GetMethodBody();
        }
        catch (Exception)
        {
            yield break;
        }
        if (body == null)
            yield break;
        byte[] il = body.GetILAsByteArray();
        Type[] typeArguments = method.DeclaringType.IsGenericType ? method.DeclaringType.GetGenericArguments() : null;
        Type[] methodArguments = method.IsGenericMethod ? method.GetGenericArguments() : null;
        for (int at = 0; at < il.Length;)
        {
            short value = il[at] == 0xFE && at + 1 < il.Length ? (short)(0xFE00 | il[at + 1]) : il[at];
            OpCode code;
            if (!s_OpCodes.TryGetValue(value, out code))
                yield break;
            at += code.Size;
            int size = OperandSize(code.OperandType, il, at);
            if (code.OperandType == OperandType.InlineMethod && at + 4 <= il.Length)
            {
                MethodBase callee = null;
                try
                {
                    callee = module.ResolveMethod(BitConverter.ToInt32(il, at), typeArguments, methodArguments);
                }
                catch (Exception)
                {
                    // A member of another assembly.
                }
                if (callee != null && callee.Module == module)
                    yield return callee;
            }
            at += size;
        }
    }

    static Dictionary<string, string> ReadExceptions(string path)
    {
        var listed = new Dictionary<string, string>();
        int lineNumber = 0;
        foreach (string raw in File.ReadAllLines(path))
        {
            ++lineNumber;
            string line = raw;
            int hash = line.IndexOf('#');
            string reason = hash >= 0 ? line.Substring(hash + 1).Trim() : "";
            if (hash >= 0)
                line = line.Substring(0, hash);
            line = line.Trim();
            if (line.Length == 0)
                continue;
            if (reason.Length == 0)
                throw new FormatException(path + ":" + lineNumber + ": " + line + " gives no reason ('# why')");
            listed[line] = path + ":" + lineNumber;
        }
        return listed;
    }

    static MethodBase Definition(MethodBase method)
    {
        MethodInfo info = method as MethodInfo;
        if (info != null && info.IsGenericMethod && !info.IsGenericMethodDefinition)
            return info.GetGenericMethodDefinition();
        return method;
    }

    static readonly Dictionary<string, string> s_Keywords = new Dictionary<string, string> {
        {"System.Single", "float"}, {"System.Double", "double"}, {"System.Boolean", "bool"}, {"System.Int32", "int"},
        {"System.UInt32", "uint"}, {"System.Int64", "long"}, {"System.UInt64", "ulong"}, {"System.Int16", "short"},
        {"System.UInt16", "ushort"}, {"System.Byte", "byte"}, {"System.SByte", "sbyte"}, {"System.Char", "char"},
        {"System.String", "string"}, {"System.Object", "object"}, {"System.Void", "void"}};

    static string TypeName(Type type)
    {
        string keyword;
        if (type.FullName != null && s_Keywords.TryGetValue(type.FullName, out keyword))
            return keyword;
        if (type.IsByRef)
            return TypeName(type.GetElementType());
        if (type.IsArray)
            return TypeName(type.GetElementType()) + "[]";
        string name = type.Name;
        int tick = name.IndexOf('`');
        if (tick >= 0)
            name = name.Substring(0, tick);
        if (type.IsGenericType)
            name += "<" + string.Join(", ", type.GetGenericArguments().Select(TypeName).ToArray()) + ">";
        return name;
    }

    static string Parameters(MethodBase method)
    {
        return string.Join(", ", method.GetParameters().Select(p =>
            (p.ParameterType.IsByRef ? (p.IsOut ? "out " : "ref ") : "") + TypeName(p.ParameterType) + " " + p.Name)
            .ToArray());
    }

    static bool IsVisibleMember(MethodBase method)
    {
        return method != null && (method.IsPublic || method.IsFamily || method.IsFamilyOrAssembly);
    }

    static string Marked(MethodBase method)
    {
        return (method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0 ? " (internal call)" : "";
    }

    // One section a visible type: its constructors, properties, fields and
    // methods that a script can use.
    static string ApiList(Type[] types)
    {
        var text = new StringBuilder("# Script API of QueltEngine.dll\n\nGenerated from the compiled assembly: every public " +
                                     "member a script can use, internal calls marked.\n");
        foreach (Type type in types.Where(IsVisibleType).OrderBy(t => t.FullName, StringComparer.Ordinal))
        {
            var lines = new SortedSet<string>(StringComparer.Ordinal);
            foreach (ConstructorInfo ctor in type.GetConstructors(kAll))
                if (IsVisibleMember(ctor) && !ctor.IsStatic)
                    lines.Add(TypeName(type) + "(" + Parameters(ctor) + ")" + Marked(ctor));
            foreach (PropertyInfo property in type.GetProperties(kAll))
            {
                MethodInfo get = property.GetGetMethod(true), set = property.GetSetMethod(true);
                string access = (IsVisibleMember(get) ? " get;" : "") + (IsVisibleMember(set) ? " set;" : "");
                if (access.Length == 0)
                    continue;
                bool icall = get != null && Marked(get).Length > 0 || set != null && Marked(set).Length > 0;
                string name = property.GetIndexParameters().Length > 0
                    ? "this[" + string.Join(", ", property.GetIndexParameters().Select(p => TypeName(p.ParameterType)).ToArray()) + "]"
                    : property.Name;
                lines.Add(name + " {" + access + " } : " + TypeName(property.PropertyType) + (icall ? " (internal call)" : ""));
            }
            foreach (FieldInfo field in type.GetFields(kAll))
                if ((field.IsPublic || field.IsFamily) && !field.IsSpecialName)
                    lines.Add(field.Name + " : " + TypeName(field.FieldType));
            foreach (MethodInfo method in type.GetMethods(kAll))
                if (IsVisibleMember(method) && (!method.IsSpecialName || method.Name.StartsWith("op_")))
                    lines.Add(method.Name + "(" + Parameters(method) + ") : " + TypeName(method.ReturnType) + Marked(method));
            if (lines.Count == 0 && !type.IsEnum)
                continue;
            text.Append("\n## " + type.FullName.Replace('+', '.') + "\n\n");
            if (type.IsEnum)
                text.Append("- enum: " + string.Join(", ", Enum.GetNames(type)) + "\n");
            else
                foreach (string line in lines)
                    text.Append("- `" + line + "`\n");
        }
        return text.ToString();
    }

    static int Main(string[] args)
    {
        if (args.Length < 2)
        {
            Console.Error.WriteLine("usage: CheckPublicWays.exe <exceptions file> <assembly> [<stamp file>]");
            return 2;
        }
        Dictionary<string, string> listed;
        try
        {
            listed = ReadExceptions(args[0]);
        }
        catch (FormatException e)
        {
            Console.Error.WriteLine("error: " + e.Message);
            return 1;
        }
        Assembly assembly = Assembly.ReflectionOnlyLoadFrom(args[1]);
        Module module = assembly.ManifestModule;
        Type[] types;
        try
        {
            types = assembly.GetTypes();
        }
        catch (ReflectionTypeLoadException e)
        {
            var loaded = new List<Type>();
            foreach (Type t in e.Types)
                if (t != null)
                    loaded.Add(t);
            types = loaded.ToArray();
        }

        var methods = new List<MethodBase>();
        foreach (Type type in types)
        {
            methods.AddRange(type.GetMethods(kAll));
            methods.AddRange(type.GetConstructors(kAll));
        }

        // Everything reachable from the ways in, walking the bodies.
        var reached = new HashSet<MethodBase>();
        var work = new Stack<MethodBase>();
        foreach (MethodBase method in methods)
            if (IsEntry(method) && reached.Add(method))
                work.Push(method);
        // An object made is called through its virtual methods too (an
        // iterator's MoveNext, an override the engine calls through its
        // base), which no body names: a reached constructor reaches them.
        var virtuals = new Dictionary<Type, List<MethodBase>>();
        foreach (MethodBase method in methods)
        {
            if (!method.IsVirtual)
                continue;
            List<MethodBase> list;
            if (!virtuals.TryGetValue(method.DeclaringType, out list))
                virtuals[method.DeclaringType] = list = new List<MethodBase>();
            list.Add(method);
        }
        while (work.Count > 0)
        {
            MethodBase method = work.Pop();
            var next = new List<MethodBase>(Callees(method, module));
            List<MethodBase> made;
            if (method.IsConstructor && virtuals.TryGetValue(method.DeclaringType, out made))
                next.AddRange(made);
            foreach (MethodBase callee in next)
            {
                MethodBase definition = Definition(callee);
                if (reached.Add(definition))
                    work.Push(definition);
            }
        }

        int failures = 0;
        int externs = 0;
        var unreached = new SortedSet<string>(StringComparer.Ordinal);
        foreach (MethodBase method in methods)
        {
            if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) == 0)
                continue;
            ++externs;
            if (!reached.Contains(method))
                unreached.Add(NameOf(method));
        }
        foreach (string name in unreached)
        {
            if (listed.ContainsKey(name))
                continue;
            Console.Error.WriteLine("{0}: error: the InternalCall extern {1} has no public way in: no visible member " +
                                    "calls it (list it in {2} with the reason if only the engine calls it)",
                                    args[1], name, Path.GetFileName(args[0]));
            ++failures;
        }
        foreach (KeyValuePair<string, string> entry in listed)
        {
            if (!unreached.Contains(entry.Key))
            {
                Console.Error.WriteLine("{0}: error: {1} is listed, but it is no InternalCall extern without a way in",
                                        entry.Value, entry.Key);
                ++failures;
            }
        }
        if (failures > 0)
            return 1;
        if (args.Length > 3)
            File.WriteAllText(args[3], ApiList(types));
        if (args.Length > 2)
            File.WriteAllText(args[2], externs + " internal calls have a way in or a listed reason\n");
        return 0;
    }
}
