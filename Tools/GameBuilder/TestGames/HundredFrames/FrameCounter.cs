using QueltEngine;

namespace HundredFrames
{
    // Logs one line per frame and quits the player after the given number
    // of frames, as fast as the player runs them.
    public class FrameCounter : MonoBehaviour
    {
        public int frames = 100;

        int updates;

        void Update()
        {
            ++updates;
            Debug.Log("Frame " + updates);
            if (updates == frames)
                Application.Quit();
        }
    }
}
