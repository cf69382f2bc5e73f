using QueltEngine;

namespace GlowPicture
{
    // The glow game of the game builder's test games with a screenshot: hands
    // the projector's material its cookie, steps time by a fixed frame rate
    // so that the flare fades in alike everywhere, asks for a screenshot into
    // the file "-shot" names at its fortieth Update and quits at its
    // forty-seventh. Logs "Glow ..." lines the test waits on.
    public class Shooter : MonoBehaviour
    {
        public Material projection;
        public Texture2D cookie;
        int updates;
        string shot;

        void Start()
        {
            Time.captureFramerate = 64;
            projection.SetTexture("_ShadowTex", cookie);
            string[] arguments = System.Environment.GetCommandLineArgs();
            for (int i = 0; i + 1 < arguments.Length; ++i)
                if (arguments[i] == "-shot")
                    shot = arguments[i + 1];
            Debug.Log("Glow started on " + SystemInfo.graphicsDeviceType);
        }

        void Update()
        {
            ++updates;
            if (updates == 40 && shot != null)
            {
                Application.CaptureScreenshot(shot);
                Debug.Log("Glow screenshot asked");
            }
            if (updates == 47)
            {
                Debug.Log("Glow quitting");
                Application.Quit();
            }
        }
    }
}
