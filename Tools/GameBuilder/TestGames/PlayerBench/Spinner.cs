using System.Collections.Generic;
using QueltEngine;

namespace PlayerBench
{
    // The per-object work of the whole-player benchmark: a little arithmetic
    // and a move of its transform in each Update, as a game moves its
    // objects. Every spinner also joins one list, so that the clock can run
    // the same work as one plain C# loop, the move made on a position of
    // its own (the floor a game's move is measured against).
    public class Spinner : MonoBehaviour
    {
        public static List<Spinner> all = new List<Spinner>();

        public float speed = 1.5f;
        float angle;
        Vector3 position;

        void Awake() { all.Add(this); }

        void Update() { Step(); }

        public void Step()
        {
            angle += speed;
            if (angle > 360f)
                angle -= 360f;
            transform.position += new Vector3(0.001f * speed, 0f, 0f);
        }

        public void StepPlain()
        {
            angle += speed;
            if (angle > 360f)
                angle -= 360f;
            position += new Vector3(0.001f * speed, 0f, 0f);
        }
    }
}
