using System;
using System.Collections;
using System.Runtime.InteropServices;
using QueltEngine;
using ScriptingTests.Behaviours;
using Object = QueltEngine.Object;

namespace ScriptingTests
{
    // Script calls made from managed code, as a game makes them; each returns
    // what happened as text, exceptions included.
    // A plain script behaviour for the binding tests.
    public class BindingTarget : MonoBehaviour
    {
    }

    // Detaches its parent's children while it is being disabled or
    // destroyed, when the engine refuses to move some of them, and notes
    // how many children the parent kept.
    public class Detacher : MonoBehaviour
    {
        public static string kept = "";

        protected void Detach(string when)
        {
            Transform parent = transform.parent;
            if (parent == null)
                return;
            parent.DetachChildren();
            kept += when + ":" + parent.childCount + ";";
        }
    }

    public class DisableDetacher : Detacher
    {
        void OnDisable() { Detach("disable"); }
    }

    public class DestroyDetacher : Detacher
    {
        void OnDestroy() { Detach("destroy"); }
    }

    public static class BindingCalls
    {
        public static string DetacherKept()
        {
            string text = Detacher.kept;
            Detacher.kept = "";
            return text;
        }

        static string Describe(Exception e) { return e.GetType().FullName + ":" + e.Message; }

        public static string AndroidDebug()
        {
            try
            {
                return AndroidJNIHelper.debug ? "true" : "false";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string MotionDuration()
        {
            // A wrapper without engine object: the runtime, not the binding,
            // answers the call.
            try
            {
                return new Motion().averageDuration.ToString();
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        // One call on a transform, named; "ok" when it returned.
        public static string OnTransform(Transform t, string what)
        {
            try
            {
                switch (what)
                {
                case "position":
                {
                    Vector3 p = t.position;
                    return "ok";
                }
                case "set_position":
                    t.position = new Vector3(1, 2, 3);
                    return "ok";
                case "rotation":
                {
                    Quaternion q = t.rotation;
                    return "ok";
                }
                case "localScale":
                    t.localScale = new Vector3(2, 2, 2);
                    return "ok";
                case "childCount":
                    return t.childCount.ToString();
                case "GetChild":
                    t.GetChild(0);
                    return "ok";
                case "SetParent":
                    t.SetParent(null);
                    return "ok";
                case "DetachChildren":
                    t.DetachChildren();
                    return "ok";
                case "SetSiblingIndex":
                    t.SetSiblingIndex(-1);
                    return "ok";
                case "LookAt":
                    t.LookAt(new Vector3(0, 0, 5));
                    return "ok";
                case "TransformPoint":
                    t.TransformPoint(new Vector3(1, 0, 0));
                    return "ok";
                case "Translate":
                    t.Translate(new Vector3(1, 0, 0));
                    return "ok";
                case "IsChildOfNull":
                    t.IsChildOf(null);
                    return "ok";
                case "name":
                {
                    string n = t.name;
                    return "ok";
                }
                case "set_name":
                    t.name = "renamed";
                    return "ok";
                case "gameObject":
                {
                    GameObject g = t.gameObject;
                    return "ok";
                }
                case "transform":
                {
                    Transform x = t.transform;
                    return "ok";
                }
                case "Find":
                    t.Find("x");
                    return "ok";
                }
                return "unknown";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string IsChildOf(Transform t, Transform parent)
        {
            try
            {
                return t.IsChildOf(parent) ? "true" : "false";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        // One call on a game object, named; "ok" or the result when it returned.
        public static string OnGameObject(GameObject g, string what)
        {
            try
            {
                switch (what)
                {
                case "name":
                    return g.name;
                case "set_name":
                    g.name = "renamed";
                    return "ok";
                case "hideFlags":
                    return ((int)g.hideFlags).ToString();
                case "set_hideFlags":
                    g.hideFlags = HideFlags.DontSave;
                    return "ok";
                case "tag":
                    return g.tag;
                case "set_tag":
                    g.tag = "Player";
                    return "ok";
                case "CompareTag":
                    return g.CompareTag("Player") ? "true" : "false";
                case "CompareTagUndefined":
                    return g.CompareTag("Nope") ? "true" : "false";
                case "CompareTagNull":
                    return g.CompareTag(null) ? "true" : "false";
                case "CompareTagLong":
                    return g.CompareTag(new string('x', 6000)) ? "true" : "false";
                case "SetActive":
                    g.SetActive(false);
                    return "ok";
                case "active":
                    return g.active ? "true" : "false";
                case "set_active":
                    g.active = false;
                    return "ok";
                case "SetActiveRecursively":
                    g.SetActiveRecursively(false);
                    return "ok";
                case "isStatic":
                    return g.isStatic ? "true" : "false";
                case "set_isStatic":
                    g.isStatic = true;
                    return "ok";
                case "layer":
                    g.layer = 4;
                    return "ok";
                case "transform":
                {
                    Transform t = g.transform;
                    return "ok";
                }
                case "AddComponentType":
                {
                    Component c = g.AddComponent(typeof(BindingTarget));
                    return c == null ? "null" : c.GetType().Name;
                }
                case "AddComponentNullType":
                {
                    Component c = g.AddComponent((Type)null);
                    return c == null ? "null" : "ok";
                }
                case "AddComponentName":
                {
                    Component c = g.AddComponent("BindingTarget");
                    return c == null ? "null" : "ok";
                }
                case "Instantiate":
                {
                    Object o = Object.Instantiate(g);
                    return o == null ? "null" : o.name;
                }
                case "InstantiateAt":
                {
                    GameObject o = (GameObject)Object.Instantiate(g, new Vector3(1, 2, 3), Quaternion.identity);
                    Vector3 p = o.transform.position;
                    return o.name + " " + p.x + "," + p.y + "," + p.z;
                }
                case "ToString":
                    return g.ToString();
                case "scene":
                    return g.scene.handle.ToString();
                case "DontDestroyOnLoad":
                    Object.DontDestroyOnLoad(g);
                    return "ok";
                case "Exists":
                    return Object.DoesObjectWithInstanceIDExist(g.GetInstanceID()) ? "true" : "false";
                }
                return "unknown";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string OnComponent(Component c, string what)
        {
            try
            {
                switch (what)
                {
                case "CompareTag":
                    return c.CompareTag("Untagged") ? "true" : "false";
                case "transform":
                {
                    Transform t = c.transform;
                    return "ok";
                }
                case "gameObject":
                {
                    GameObject g = c.gameObject;
                    return "ok";
                }
                case "hideFlags":
                    return ((int)c.hideFlags).ToString();
                case "GetComponent":
                    return c.GetComponent<Transform>() == null ? "null" : "ok";
                }
                return "unknown";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        static IEnumerator Nothing() { yield break; }

        public static string OnBehaviour(MonoBehaviour b, string what)
        {
            try
            {
                switch (what)
                {
                case "useGUILayout":
                    return b.useGUILayout ? "true" : "false";
                case "set_useGUILayout":
                    b.useGUILayout = false;
                    return "ok";
                case "StartCoroutineNullName":
                    b.StartCoroutine((string)null);
                    return "ok";
                case "StartCoroutineNullRoutine":
                    b.StartCoroutine((IEnumerator)null);
                    return "ok";
                case "StopCoroutineNullRoutine":
                    b.StopCoroutine((IEnumerator)null);
                    return "ok";
                case "StopCoroutineNullHandle":
                    b.StopCoroutine((Coroutine)null);
                    return "ok";
                case "StartCoroutine":
                    b.StartCoroutine(Nothing());
                    return "ok";
                case "Invoke":
                    b.Invoke("Nope", 1);
                    return "ok";
                }
                return "unknown";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string Static(string what, string argument)
        {
            try
            {
                switch (what)
                {
                case "CreatePrimitive":
                {
                    GameObject g = GameObject.CreatePrimitive((PrimitiveType) int.Parse(argument));
                    return g == null ? "null" : g.name;
                }
                case "FindWithTag":
                {
                    GameObject g = GameObject.FindGameObjectWithTag(argument);
                    return g == null ? "null" : g.name;
                }
                case "FindAllWithTag":
                {
                    GameObject[] all = GameObject.FindGameObjectsWithTag(argument);
                    string names = all.GetType().GetElementType().Name;
                    foreach (GameObject g in all)
                        names += " " + g.name;
                    return names;
                }
                case "Find":
                {
                    GameObject g = GameObject.Find(argument);
                    return g == null ? "null" : g.name;
                }
                case "DontDestroyOnLoadNull":
                    Object.DontDestroyOnLoad(null);
                    return "ok";
                case "DestroyNull":
                    Object.Destroy(null);
                    Object.Destroy(null, 2f);
                    return "ok";
                case "DestroyObjectNull":
                    Object.DestroyObject(null);
                    return "ok";
                case "Exists":
                    return Object.DoesObjectWithInstanceIDExist(int.Parse(argument)) ? "true" : "false";
                case "FindObjectsOfType":
                    return Object.FindObjectsOfType(typeof(GameObject)).Length.ToString();
                case "CreateInstanceMissing":
                    return ScriptableObject.CreateInstance(argument) == null ? "null" : "made";
                case "CreateInstanceNullType":
                    return ScriptableObject.CreateInstance((Type)null) == null ? "null" : "made";
                case "NewAsset":
                {
                    Asset a = new Asset();
                    a.SetDirty();
                    return a.GetInstanceID() != 0 ? "engine object" : "no engine object";
                }
                case "CreateInstanceAsset":
                    return ScriptableObject.CreateInstance<Asset>().GetType().Name;
                case "SetDirtyDestroyed":
                {
                    Asset a = ScriptableObject.CreateInstance<Asset>();
                    Object.DestroyImmediate(a);
                    a.SetDirty();
                    return "ok";
                }
                }
                return "unknown";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        // A curve whose native side is gone, as after its clean-up.
        static AnimationCurve EmptiedCurve()
        {
            AnimationCurve c = new AnimationCurve();
            System.Reflection.BindingFlags flags =
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance;
            typeof(AnimationCurve).GetMethod("Cleanup", flags).Invoke(c, null);
            typeof(AnimationCurve).GetField("m_Ptr", flags).SetValue(c, IntPtr.Zero);
            GC.SuppressFinalize(c);
            return c;
        }

        static string Times(Keyframe[] keys)
        {
            string text = keys.GetType().GetElementType().Name + " " + keys.Length;
            foreach (Keyframe k in keys)
                text += " " + k.time + ":" + k.value;
            return text;
        }

        public static string Curve(string what)
        {
            try
            {
                AnimationCurve c;
                switch (what)
                {
                case "SetKeysSorts":
                    c = new AnimationCurve();
                    c.keys = new Keyframe[] { new Keyframe(2, 20), new Keyframe(0, 0), new Keyframe(1, 10) };
                    return Times(c.keys) + " " + c.Evaluate(1);
                case "SetKeysNull":
                    c = new AnimationCurve(new Keyframe(0, 0));
                    c.keys = null;
                    return Times(c.keys);
                case "AddKeyKeepsTangents":
                {
                    c = new AnimationCurve();
                    Keyframe k = new Keyframe(1, 2);
                    k.inTangent = 5;
                    k.outTangent = 6;
                    int index = c.AddKey(k);
                    return index + " " + c[0].inTangent + " " + c[0].outTangent;
                }
                case "MoveKey":
                    c = new AnimationCurve(new Keyframe(0, 0), new Keyframe(1, 1), new Keyframe(2, 2));
                    return c.MoveKey(0, new Keyframe(5, 7)) + " " + Times(c.keys);
                case "GetKeyPastTheEnd":
                    c = new AnimationCurve(new Keyframe(0, 0));
                    return c[1].time.ToString();
                case "GetKeyNegativeOnEmptied":
                    return EmptiedCurve()[-1].time.ToString();
                case "GetKeyOnEmptied":
                    return EmptiedCurve()[0].time.ToString();
                case "MoveKeyNegativeOnEmptied":
                    return EmptiedCurve().MoveKey(-1, new Keyframe()).ToString();
                case "RemoveKeyNegativeOnEmptied":
                    EmptiedCurve().RemoveKey(-1);
                    return "ok";
                case "SmoothTangentsNegativeOnEmptied":
                    EmptiedCurve().SmoothTangents(-1, 0);
                    return "ok";
                case "SmoothTangentsPastTheEnd":
                    new AnimationCurve().SmoothTangents(0, 0);
                    return "ok";
                case "GetKeysOnEmptied":
                    return Times(EmptiedCurve().keys);
                }
                return "unknown";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string MatrixIsIdentity(float offDiagonal)
        {
            Matrix4x4 m = Matrix4x4.identity;
            m.m01 = offDiagonal;
            return (m.isIdentity ? "true" : "false") + " " +
                   Matrix4x4.Determinant(
                       Matrix4x4.TRS(new Vector3(1, 2, 3), Quaternion.identity, new Vector3(2, 3, 4)));
        }

        // The transform's native getter reached as a platform call, beside
        // the internal call below.
        [DllImport("__Internal", EntryPoint = "QueltBenchmark_GetTransformPosition")]
        static extern void GetTransformPositionNative(IntPtr transform, out Vector3 position);

        public static float ReadPositionsXNative(Transform t, int count)
        {
            System.Reflection.BindingFlags flags =
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance;
            IntPtr native = (IntPtr) typeof(Object).GetField("m_CachedPtr", flags).GetValue(t);
            float sum = 0;
            for (int i = 0; i < count; ++i)
            {
                Vector3 p;
                GetTransformPositionNative(native, out p);
                sum += p.x;
            }
            return sum;
        }

        // Two native calls that do nothing with the same arguments as the
        // position's getter and setter: the floor any binding pays.
        [DllImport("__Internal", EntryPoint = "QueltBenchmark_ReadNothing")]
        static extern void ReadNothingNative(IntPtr transform, out Vector3 position);
        [DllImport("__Internal", EntryPoint = "QueltBenchmark_WriteNothing")]
        static extern void WriteNothingNative(IntPtr transform, ref Vector3 position);

        public static float MovePositions(Transform t, int count)
        {
            Vector3 step = new Vector3(1e-6f, 0, 0);
            for (int i = 0; i < count; ++i)
                t.position = t.position + step;
            return t.position.x;
        }

        public static float MoveThroughEmptyCalls(Transform t, int count)
        {
            System.Reflection.BindingFlags flags =
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance;
            IntPtr native = (IntPtr) typeof(Object).GetField("m_CachedPtr", flags).GetValue(t);
            Vector3 step = new Vector3(1e-6f, 0, 0);
            Vector3 p = Vector3.zero;
            for (int i = 0; i < count; ++i)
            {
                ReadNothingNative(native, out p);
                p = p + step;
                WriteNothingNative(native, ref p);
            }
            return p.x;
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
