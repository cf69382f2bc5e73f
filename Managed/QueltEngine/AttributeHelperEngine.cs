// The component attributes the engine itself asks about (one per game object,
// required components) and the helper that answers it.
using System;
using System.Collections.Generic;

namespace QueltEngine
{
    [AttributeUsage(AttributeTargets.Class, Inherited = false, AllowMultiple = false)]
    public sealed class DisallowMultipleComponent : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Class, AllowMultiple = true)]
    public sealed class RequireComponent : Attribute
    {
        public Type m_Type0;
        public Type m_Type1;
        public Type m_Type2;

        public RequireComponent(Type requiredComponent) { m_Type0 = requiredComponent; }

        public RequireComponent(Type requiredComponent, Type requiredComponent2)
        {
            m_Type0 = requiredComponent;
            m_Type1 = requiredComponent2;
        }

        public RequireComponent(Type requiredComponent, Type requiredComponent2, Type requiredComponent3)
        {
            m_Type0 = requiredComponent;
            m_Type1 = requiredComponent2;
            m_Type2 = requiredComponent3;
        }
    }

    // The script attributes the engine asks about when it adds components.
    public class AttributeHelperEngine
    {
        static void CheckIsEditorScript() {}

        // The nearest class, from the type up to MonoBehaviour, that carries
        // DisallowMultipleComponent; null when none does.
        static Type GetParentTypeDisallowingMultipleInclusion(Type type)
        {
            for (Type t = type; t != null && t != typeof(MonoBehaviour); t = t.BaseType)
                if (Attribute.IsDefined(t, typeof(DisallowMultipleComponent), false))
                    return t;
            return null;
        }

        // Every type that the class and its bases require, nulls left out;
        // null when there are none.
        static Type[] GetRequiredComponents(Type klass)
        {
            List<Type> required = null;
            for (Type t = klass; t != null && t != typeof(MonoBehaviour); t = t.BaseType)
            {
                foreach (RequireComponent attribute in t.GetCustomAttributes(typeof(RequireComponent), false))
                {
                    if (required == null)
                        required = new List<Type>();
                    foreach (Type each in new Type[] { attribute.m_Type0, attribute.m_Type1, attribute.m_Type2 })
                        if (each != null)
                            required.Add(each);
                }
            }
            return required == null ? null : required.ToArray();
        }
    }
}
