using System.IO;
using QueltEngine;

namespace ImageEffects
{
    // Loads the cube's texture from "CubeTexture.png" in the streaming
    // assets with LoadImage, puts it on the cube, and after a few frames
    // asks for a screenshot into the file the "-shot" argument names. Logs
    // "Effects ..." lines the test waits on.
    public class Loader : MonoBehaviour
    {
        int frames;
        string shot;

        void Start()
        {
            byte[] bytes = File.ReadAllBytes(Path.Combine(Application.streamingAssetsPath, "CubeTexture.png"));
            Texture2D texture = new Texture2D(2, 2, TextureFormat.RGB24, true);
            bool loaded = texture.LoadImage(bytes);
            Material material = GameObject.Find("Cube").GetComponent<Renderer>().material;
            material.mainTexture = texture;
            Debug.Log("Effects loaded " + loaded + " " + texture.width + " " + texture.height + " " +
                      (int)texture.format);
            string[] arguments = System.Environment.GetCommandLineArgs();
            for (int i = 0; i + 1 < arguments.Length; ++i)
                if (arguments[i] == "-shot")
                    shot = arguments[i + 1];
        }

        void Update()
        {
            ++frames;
            if (frames == 10 && shot != null)
            {
                Application.CaptureScreenshot(shot);
                Debug.Log("Effects screenshot asked " + shot);
            }
            if (frames == 12 && shot != null)
                Debug.Log("Effects screenshot taken");
        }
    }
}
