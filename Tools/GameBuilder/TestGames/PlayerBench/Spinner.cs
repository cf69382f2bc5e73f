using System.Collections.Generic;
using QueltEngine;

namespace PlayerBench
{
    // The per-object work of the whole-player benchmark: a little arithmetic
    // in each Update. Every spinner also joins one list, so that the clock
    // can run the same work as one plain loop.
    public class Spinner : MonoBehaviour
    {
        public static List<Spinner> all = new List<Spinner>();

        public float speed = 1.5f;
        float angle;

        void Awake() { all.Add(this); }

        void Update() { Step(); }

        public void Step()
        {
            angle += speed;
            if (angle > 360f)
                angle -= 360f;
        }
    }
}
