using QueltEngine;

namespace ScriptingTests
{
    // Fields that animation curves may drive, and some they may not.
    public class CurveDrivenScript : MonoBehaviour
    {
        public float speed = 1.5f;
        public bool flag;
        public int count = 3;
        public Material material;
        public BindingTarget otherScript;
        public Vector3 offset;
        public float[] values = new float[2];
    }
}
