using QueltEngine;

namespace VertexColorPicture
{
    // Drags the trail 0.2 along x each frame for 30 frames, from x = -3 to 3.
    public class Mover : MonoBehaviour
    {
        int frames;

        void Update()
        {
            if (frames >= 30)
                return;
            ++frames;
            transform.position = new Vector3(-3.0f + 0.2f * frames, 1.0f, -1.0f);
        }
    }
}
