using System.Collections;
using QueltEngine;

// Script classes whose method tables the script cache tests check.
namespace ScriptingTests.Caches
{
    public class Outer
    {
        public class Inner : MonoBehaviour
        {
        }
    }

    public class BaseScript : MonoBehaviour
    {
        public void Update() {}
        public void LateUpdate() {}
    }

    public class DerivedScript : BaseScript
    {
        public new void Update() { }
    }

    public class StaticUpdate : MonoBehaviour
    {
        public static void Update() { }
    }

    public class UpdateWithParameter : MonoBehaviour
    {
        void Update(int frames) { }
    }

    public class StartCoroutine : MonoBehaviour
    {
        IEnumerator Start() { yield break;
    }
}

public class StartPlain : MonoBehaviour
{
    void Start() {}
}

public class AwakeCoroutine : MonoBehaviour
{
    IEnumerator Awake() { yield break; }
}

public class Messages : MonoBehaviour
{
    void OnCollisionEnter(Collision collision) {}
    void OnCollisionExit(int wrong) {}
    void OnTriggerEnter(object anything) {}
    void OnParticleCollision(GameObject other) {}
    void OnTransformParentChanged(int unexpected) {}
    void OnApplicationPause(bool paused, int extra) {}
    void OnRenderImage(RenderTexture source) {}
    void OnAudioFilterRead(int[] data, int channels) {}
    [RPC]
    void Ping() {}
    void NotRemote() {}
}

public class FitMessages : MonoBehaviour
{
    void OnRenderImage(RenderTexture source, RenderTexture destination) {}
    void OnAudioFilterRead(float[] data, int channels) {}
    void OnApplicationPause(bool paused) {}
    [RPC]
    void Ping() {}
}

public abstract class AbstractScript : MonoBehaviour
{
}

public class GenericScript<T> : MonoBehaviour
{
    void Update() {}
}

public class Holder
{
    public static GenericScript<int> closed;
}

public class Plain
{
    void Update() {}
}

public class Asset : ScriptableObject
{
    void OnEnable() {}
}

// Two classes whose cache keys share one 32-bit hash.
public class Collide0035E4 : MonoBehaviour
{
    void Update() {}
}

public class Collide01C0AC : MonoBehaviour
{
    void LateUpdate() {}
}
}
