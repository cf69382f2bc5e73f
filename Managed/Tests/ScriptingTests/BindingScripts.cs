using System;
using QueltEngine;

namespace ScriptingTests
{
    // Script calls made from managed code, as a game makes them; each returns
    // what happened as text, exceptions included.
    public static class BindingCalls
    {
        static string Describe(Exception e) { return e.GetType().FullName + ":" + e.Message; }

        public static string AndroidDebug()
        {
            try { return AndroidJNIHelper.debug ? "true" : "false"; }
            catch (Exception e) { return Describe(e); }
        }

        // One call on a transform, named; "ok" when it returned.
        public static string OnTransform(Transform t, string what)
        {
            try
            {
                switch (what)
                {
                    case "position": { Vector3 p = t.position; return "ok"; }
                    case "set_position": t.position = new Vector3(1, 2, 3); return "ok";
                    case "rotation": { Quaternion q = t.rotation; return "ok"; }
                    case "localScale": t.localScale = new Vector3(2, 2, 2); return "ok";
                    case "childCount": return t.childCount.ToString();
                    case "GetChild": t.GetChild(0); return "ok";
                    case "SetParent": t.SetParent(null); return "ok";
                    case "DetachChildren": t.DetachChildren(); return "ok";
                    case "SetSiblingIndex": t.SetSiblingIndex(-1); return "ok";
                    case "LookAt": t.LookAt(new Vector3(0, 0, 5)); return "ok";
                    case "TransformPoint": t.TransformPoint(new Vector3(1, 0, 0)); return "ok";
                    case "IsChildOfNull": t.IsChildOf(null); return "ok";
                    case "name": { string n = t.name; return "ok"; }
                    case "set_name": t.name = "renamed"; return "ok";
                    case "gameObject": { GameObject g = t.gameObject; return "ok"; }
                    case "transform": { Transform x = t.transform; return "ok"; }
                    case "Find": t.Find("x"); return "ok";
                }
                return "unknown";
            }
            catch (Exception e) { return Describe(e); }
        }

        public static string IsChildOf(Transform t, Transform parent)
        {
            try { return t.IsChildOf(parent) ? "true" : "false"; }
            catch (Exception e) { return Describe(e); }
        }

        public static float ReadPositionsX(Transform t, int count)
        {
            float sum = 0;
            for (int i = 0; i < count; ++i)
                sum += t.position.x;
            return sum;
        }
    }
}
