// Converts the serializable fields of managed objects to JSON text and back.
// The three calls are the JSON module's; without it they are not bound.
using System;
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public static class JsonUtility
    {
        public static string ToJson(object obj) { return ToJson(obj, false); }

        // The object's serializable fields as one JSON object; "" for null.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string ToJson(object obj, bool prettyPrint);

        // A new instance of the type read from the text; null for a null or
        // empty text.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern object FromJson(string json, Type type);

        public static T FromJson<T>(string json)
        {
            object result = FromJson(json, typeof(T));
            // A null or empty text gives nothing: a struct gets its default.
            return result == null ? default(T) : (T)result;
        }

        // Reads the members that the text names into an existing object.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void FromJsonOverwrite(string json, object objectToOverwrite);
    }
}
