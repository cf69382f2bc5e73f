using QueltEngine;

namespace MeshColoursPicture
{
    // The "Tile" mesh comes with the game, coloured as it was built; two
    // smaller tiles below "Batch Root" are batched statically. Gives the
    // "Combined" object three coloured triangles merged by Mesh.CombineMeshes
    // and the "Patch" object a mesh of its own, a grid of 4 x 3 quads whose
    // corner colours the script sets through Mesh.colors32 (each differing in
    // red and blue), and drags the "Trail" object from x = -3 to 3 in its
    // first four updates at a fixed frame step. Asks for a screenshot into the
    // file "-shot" names at its fifth Update and quits at its twelfth after
    // giving back the mesh. Logs "MeshColours ..." lines the test waits on.
    public class Shooter : MonoBehaviour
    {
        const int Columns = 4, Rows = 3;
        int updates;
        string shot;
        Mesh patch, shard, combined;
        Transform trail;

        void Start()
        {
            Time.captureFramerate = 64;
            Vector3[] vertices = new Vector3[(Columns + 1) * (Rows + 1)];
            Color32[] colors = new Color32[vertices.Length];
            for (int y = 0; y <= Rows; ++y)
                for (int x = 0; x <= Columns; ++x)
                {
                    int v = y * (Columns + 1) + x;
                    vertices[v] = new Vector3(-1.0f + 0.5f * x, -0.6f + 0.4f * y, 0.1f * x);
                    colors[v] = new Color32((byte)(240 - 50 * x), (byte)(40 + 60 * y), (byte)(20 + 55 * x), 255);
                }
            int[] triangles = new int[6 * Columns * Rows];
            int t = 0;
            for (int y = 0; y < Rows; ++y)
                for (int x = 0; x < Columns; ++x)
                {
                    int v = y * (Columns + 1) + x;
                    triangles[t++] = v;
                    triangles[t++] = v + Columns + 1;
                    triangles[t++] = v + 1;
                    triangles[t++] = v + 1;
                    triangles[t++] = v + Columns + 1;
                    triangles[t++] = v + Columns + 2;
                }
            patch = new Mesh();
            patch.vertices = vertices;
            patch.colors32 = colors;
            patch.triangles = triangles;
            GameObject.Find("Patch").GetComponent<MeshFilter>().mesh = patch;
            trail = GameObject.Find("Trail").transform;

            shard = new Mesh();
            shard.vertices = new Vector3[] {new Vector3(-0.4f, -0.3f, 0), new Vector3(0, 0.35f, 0),
                                            new Vector3(0.4f, -0.3f, 0)};
            shard.colors32 = new Color32[] {new Color32(250, 90, 20, 255), new Color32(30, 230, 120, 255),
                                            new Color32(60, 40, 250, 255)};
            shard.triangles = new int[] {0, 1, 2};
            CombineInstance[] parts = new CombineInstance[3];
            for (int i = 0; i < parts.Length; ++i)
            {
                parts[i].mesh = shard;
                parts[i].transform = Matrix4x4.TRS(new Vector3(-1.2f + 1.2f * i, 0, 0),
                                                   Quaternion.Euler(0, 0, 40 * i), Vector3.one);
            }
            combined = new Mesh();
            combined.CombineMeshes(parts);
            GameObject.Find("Combined").GetComponent<MeshFilter>().mesh = combined;
            StaticBatchingUtility.Combine(GameObject.Find("Batch Root"));

            string[] arguments = System.Environment.GetCommandLineArgs();
            for (int i = 0; i + 1 < arguments.Length; ++i)
                if (arguments[i] == "-shot")
                    shot = arguments[i + 1];
            Debug.Log("MeshColours started on " + SystemInfo.graphicsDeviceType);
        }

        void Update()
        {
            ++updates;
            if (updates <= 4)
                trail.position = new Vector3(-3.0f + 1.5f * updates, -1.5f + 0.1f * updates, 0.0f);
            if (updates == 3)
            {
                // What scripts read back is the colours as given, whatever
                // order the device keeps them in.
                Color32 a = patch.colors32[0], b = combined.colors32[0];
                Color32 c = GameObject.Find("Tile").GetComponent<MeshFilter>().sharedMesh.colors32[1];
                Debug.Log("MeshColours read " + a.r + " " + a.g + " " + a.b + ", " + b.r + " " + b.g + " " + b.b +
                          ", " + c.r + " " + c.g + " " + c.b);
            }
            if (updates == 5 && shot != null)
            {
                Application.CaptureScreenshot(shot);
                Debug.Log("MeshColours screenshot asked");
            }
            if (updates == 12)
            {
                Destroy(patch);
                Destroy(combined);
                Destroy(shard);
                Debug.Log("MeshColours quitting");
                Application.Quit();
            }
        }
    }
}
