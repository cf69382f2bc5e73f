using QueltEngine;

namespace SceneComponents
{
    // Moves the trail 0.2 to the right each frame for 30 frames.
    public class Mover : MonoBehaviour
    {
        int frames;

        void Update()
        {
            if (frames >= 30)
                return;
            ++frames;
            transform.position = new Vector3(-3.0f + 0.2f * frames, -2.0f, 0.0f);
        }
    }
}
