using System.Reflection;
using System.Text;
using QueltEngine;
using ComponentList = System.Collections.Generic.List<QueltEngine.Component>;

namespace ScriptingTests
{
    public interface IQueried
    {
    }

    public class QueriedScript : MonoBehaviour, IQueried
    {
    }

    public class DerivedQueriedScript : QueriedScript
    {
    }

    public class UnrelatedScript : MonoBehaviour
    {
    }

    public static class Lists
    {
        // A list of that many nulls whose array is exactly that long.
        public static ComponentList OfNulls(int count)
        {
            ComponentList list = new ComponentList(count);
            for (int i = 0; i < count; ++i)
                list.Add(null);
            return list;
        }

        public static int Version(ComponentList list)
        {
            FieldInfo field =
                typeof(ComponentList).GetField("_version", BindingFlags.NonPublic | BindingFlags.Instance);
            return (int)field.GetValue(list);
        }

        // "count/capacity:" then one character per array slot: "x" for an
        // element, "." for null.
        public static string Describe(ComponentList list)
        {
            FieldInfo field = typeof(ComponentList).GetField("_items", BindingFlags.NonPublic | BindingFlags.Instance);
            Component[] items = (Component[])field.GetValue(list);
            StringBuilder text = new StringBuilder();
            text.Append(list.Count).Append('/').Append(items.Length).Append(':');
            foreach (Component item in items)
                text.Append((object)item == null ? '.' : 'x');
            return text.ToString();
        }

        public static string ElementType(System.Array array)
        {
            return array.GetType().GetElementType().Name + "[" + array.Length + "]";
        }
    }
}
