using QueltEngine;

namespace RoundTrip
{
    // Logs its life cycle; its fields are the description's every managed
    // field type.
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
