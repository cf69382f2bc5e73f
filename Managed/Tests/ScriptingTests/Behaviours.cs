using System;
using System.Collections;
using System.Runtime.CompilerServices;
using System.Text;
using QueltEngine;

// Script behaviours whose life-cycle calls the behaviour tests check. Each
// records the calls it receives in the journal.
namespace ScriptingTests.Behaviours
{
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

    // Registered by the tests.
    public static class TestHooks
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyImmediate(QueltEngine.Object target);
    }

    public class LifeCycle : MonoBehaviour
    {
        void Awake() { Journal.Record("Awake"); }
        void OnEnable() { Journal.Record("OnEnable"); }
        void Start() { Journal.Record("Start"); }
        void Update() { Journal.Record("Update"); }
        void LateUpdate() { Journal.Record("LateUpdate"); }
        void FixedUpdate() { Journal.Record("FixedUpdate"); }
        void OnDisable() { Journal.Record("OnDisable"); }
        void OnDestroy() { Journal.Record("OnDestroy"); }
    }

    public class StartOnly : MonoBehaviour
    {
        void Start() { Journal.Record("Start"); }
    }

    public class ConstructorLogs : MonoBehaviour
    {
        public ConstructorLogs() { Journal.Record("ctor"); }
    }

    public class ThrowInAwake : MonoBehaviour
    {
        void Awake()
        {
            Journal.Record("Awake");
            throw new InvalidOperationException("awake failed");
        }
        void OnEnable() { Journal.Record("OnEnable"); }
        void Update() { Journal.Record("Update"); }
    }

    public class DestroyInAwake : MonoBehaviour
    {
        void Awake()
        {
            Journal.Record("Awake");
            TestHooks.DestroyImmediate(this);
        }
        void OnEnable() { Journal.Record("OnEnable"); }
        void Start() { Journal.Record("Start"); }
        void OnDisable() { Journal.Record("OnDisable"); }
        void OnDestroy() { Journal.Record("OnDestroy"); }
    }

    // Per-frame calls that misbehave, beside plain ones: the tests run them
    // through each call path the behaviours have.
    public class NamedUpdate : MonoBehaviour
    {
        void Update() { Journal.Record("Update " + GetInstanceID()); }
        void LateUpdate() { Journal.Record("LateUpdate " + GetInstanceID()); }
    }

    public class ThrowInUpdate : MonoBehaviour
    {
        void Update()
        {
            Journal.Record("Update " + GetInstanceID());
            throw new InvalidOperationException("update failed");
        }
        void FixedUpdate()
        {
            Journal.Record("FixedUpdate " + GetInstanceID());
            throw new ArgumentException("fixed update failed");
        }
    }

    public class DestroyInUpdate : MonoBehaviour
    {
        void Update()
        {
            Journal.Record("Update " + GetInstanceID());
            TestHooks.DestroyImmediate(this);
        }
        void OnDisable() { Journal.Record("OnDisable " + GetInstanceID()); }
        void OnDestroy() { Journal.Record("OnDestroy " + GetInstanceID()); }
    }

    // A result the call drops.
    public class ValueUpdate : MonoBehaviour
    {
        int count;
        int Update()
        {
            Journal.Record("Update " + GetInstanceID());
            return ++count;
        }
        long LateUpdate()
        {
            Journal.Record("LateUpdate " + GetInstanceID());
            throw new InvalidOperationException("late");
        }
    }

    public class DestroyInOnEnable : MonoBehaviour
    {
        void Awake() { Journal.Record("Awake"); }
        void OnEnable()
        {
            Journal.Record("OnEnable");
            TestHooks.DestroyImmediate(this);
        }
        void Start() { Journal.Record("Start"); }
        void Update() { Journal.Record("Update"); }
        void OnDisable() { Journal.Record("OnDisable"); }
        void OnDestroy() { Journal.Record("OnDestroy"); }
    }

    public class DestroyAgainInOnDestroy : MonoBehaviour
    {
        void Awake() { Journal.Record("Awake"); }
        void OnDestroy()
        {
            Journal.Record("OnDestroy");
            TestHooks.DestroyImmediate(this);
        }
    }

    public abstract class AbstractBehaviour : MonoBehaviour
    {
    }

    public class Asset : ScriptableObject
    {
        void Awake() { Journal.Record("Awake"); }
        void OnEnable() { Journal.Record("OnEnable"); }
        void OnDisable() { Journal.Record("OnDisable"); }
        void OnDestroy() { Journal.Record("OnDestroy"); }
    }

    // Keeps an object from a static field only.
    public static class StaticHolder
    {
        public static QueltEngine.Object Held { get; private set; }
        public static void Hold(QueltEngine.Object target) { Held = target; }
    }

    // A coroutine that holds its argument until it resumes.
    public class Waiting : MonoBehaviour
    {
        public IEnumerator Keep(QueltEngine.Object target)
        {
            object kept = target;
            yield return null;
            GC.KeepAlive(kept);
        }
    }

    public class Resettable : MonoBehaviour
    {
        void Reset() { Journal.Record("Reset"); }
    }

    public class MessageReceiver : MonoBehaviour
    {
        void OnTriggerEnter(object other) { Journal.Record("OnTriggerEnter:" + (other == null ? "null" : "object")); }
        void OnPreRender() { Journal.Record("OnPreRender"); }
        void OnApplicationPause(bool paused) { Journal.Record("OnApplicationPause:" + paused); }
        void OnCollisionStay(Collision collision) {}
        void OnAnimatorIK(int layer) {}
        IEnumerator OnApplicationFocus(bool focused)
        {
            Journal.Record("OnApplicationFocus");
            yield break;
        }
    }

    public class UnrelatedHit
    {
    }

    public class ControllerHitReceiver : MonoBehaviour
    {
        void OnControllerColliderHit(UnrelatedHit hit) { Journal.Record("OnControllerColliderHit"); }
    }

    public class GUIUser : MonoBehaviour
    {
        void OnGUI() { Journal.Record("OnGUI"); }
    }

    [DisallowMultipleComponent]
    public class Single : MonoBehaviour
    {
    }

    public class SingleDerived : Single
    {
    }

    [RequireComponent(typeof(LifeCycle))]
    public class NeedsLifeCycle : MonoBehaviour
    {
        void Awake() { Journal.Record("NeedsLifeCycle.Awake"); }
    }

    public class AudioFilterUser : MonoBehaviour
    {
        void OnAudioFilterRead(float[] data, int channels) {}
    }

    public class ImageEffect : MonoBehaviour
    {
        [ImageEffectOpaque]
        void OnRenderImage(RenderTexture source, RenderTexture destination)
        {
            Journal.Record("OnRenderImage:" + (source == null ? "null" : "texture"));
        }
        void Start() { Journal.Record("Start"); }
    }

    public class RenderObjectUser : MonoBehaviour
    {
        void OnRenderObject() { Journal.Record("OnRenderObject"); }
    }

    // Watches every camera's events while enabled, recording the camera
    // each one hands on.
    public class CameraWatcher : MonoBehaviour
    {
        void OnEnable()
        {
            Camera.onPreCull += PreCull;
            Camera.onPreRender += PreRender;
            Camera.onPostRender += PostRender;
        }
        void OnDisable()
        {
            Camera.onPreCull -= PreCull;
            Camera.onPreRender -= PreRender;
            Camera.onPostRender -= PostRender;
        }
        static string Id(Camera cam) { return (object)cam == null ? "null" : cam.GetInstanceID().ToString(); }
        void PreCull(Camera cam) { Journal.Record("onPreCull:" + Id(cam)); }
        void PreRender(Camera cam) { Journal.Record("onPreRender:" + Id(cam)); }
        void PostRender(Camera cam) { Journal.Record("onPostRender:" + Id(cam)); }
    }

    public class StateScript : StateMachineBehaviour
    {
        void Awake() { Journal.Record("Awake"); }
        void OnEnable() { Journal.Record("OnEnable"); }
        void Update() { Journal.Record("Update"); }
    }
}
