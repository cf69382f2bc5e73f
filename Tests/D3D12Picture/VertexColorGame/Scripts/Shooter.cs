using QueltEngine;

namespace VertexColorPicture
{
    // Gives the "Strip" object a mesh of its own: a bent strip of six quads
    // whose vertices run from red through green to blue along it, darker on
    // its lower edge. Asks for a screenshot into the file "-shot" names at
    // its fifth Update and quits at its twelfth after giving back the mesh.
    // Logs "VertexColor ..." lines the test waits on.
    public class Shooter : MonoBehaviour
    {
        const int Quads = 6;
        int updates;
        string shot;
        Mesh strip;

        void Start()
        {
            Vector3[] vertices = new Vector3[2 * (Quads + 1)];
            Color[] colors = new Color[vertices.Length];
            for (int i = 0; i <= Quads; ++i)
            {
                float t = i / (float)Quads;
                float x = -3.0f + 6.0f * t, bend = 0.6f * (t - 0.5f) * (t - 0.5f) * 4.0f;
                vertices[2 * i] = new Vector3(x, -0.9f + bend, 0.4f * t);
                vertices[2 * i + 1] = new Vector3(x, 0.9f + bend, 0.4f * t);
                Color along = t < 0.5f ? new Color(1 - 2 * t, 2 * t, 0, 1) : new Color(0, 2 - 2 * t, 2 * t - 1, 1);
                colors[2 * i] = new Color(along.r * 0.4f, along.g * 0.4f, along.b * 0.4f, 1);
                colors[2 * i + 1] = along;
            }
            int[] triangles = new int[6 * Quads];
            for (int i = 0; i < Quads; ++i)
            {
                int v = 2 * i;
                triangles[6 * i] = v;
                triangles[6 * i + 1] = v + 1;
                triangles[6 * i + 2] = v + 2;
                triangles[6 * i + 3] = v + 2;
                triangles[6 * i + 4] = v + 1;
                triangles[6 * i + 5] = v + 3;
            }
            strip = new Mesh();
            strip.vertices = vertices;
            strip.colors = colors;
            strip.triangles = triangles;
            GameObject.Find("Strip").GetComponent<MeshFilter>().mesh = strip;

            string[] arguments = System.Environment.GetCommandLineArgs();
            for (int i = 0; i + 1 < arguments.Length; ++i)
                if (arguments[i] == "-shot")
                    shot = arguments[i + 1];
            Debug.Log("VertexColor started on " + SystemInfo.graphicsDeviceType);
        }

        void Update()
        {
            ++updates;
            if (updates == 5 && shot != null)
            {
                Application.CaptureScreenshot(shot);
                Debug.Log("VertexColor screenshot asked");
            }
            if (updates == 12)
            {
                Destroy(strip);
                Debug.Log("VertexColor quitting");
                Application.Quit();
            }
        }
    }
}
