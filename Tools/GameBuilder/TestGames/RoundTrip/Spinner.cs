using QueltEngine;

namespace RoundTrip
{
    public enum Direction
    {
        Forward,
        Backward = 5,
    }

    [System.Serializable]
    public class Gear
    {
        public int teeth = 12;
        public string name;
    }

    // Logs its life cycle; its fields are the description's every managed
    // field type, and one its description leaves at its initialiser.
    public class Spinner : MonoBehaviour
    {
        public float speed;
        public double precise;
        public int turns;
        public long big;
        public byte small;
        public bool clockwise;
        public string label;
        public int[] steps;
        public string[] words;
        public Transform target;
        public GameObject owner;
        public Direction mode;
        public Vector2 offset;
        public Vector3 axis;
        public Vector4 plane;
        public Quaternion turn;
        public Rect area;
        public Color tint;
        public Color32 marker;
        public Matrix4x4 pose;
        public Counter counter;
        public Gear gear;
        public float untouched = 42;

        int updates;

        void Awake()
        {
            Debug.Log("Spinner Awake");
        }

        void Start()
        {
            Debug.Log("Spinner Start");
        }

        void Update()
        {
            ++updates;
            Debug.Log("Spinner Update " + updates);
        }
    }
}
