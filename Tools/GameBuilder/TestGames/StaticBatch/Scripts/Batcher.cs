using QueltEngine;

namespace StaticBatch
{
    // Batches the two quads under the root (one mirrored, with two material
    // slots) and logs what the renderers and their shared mesh became; a
    // second call leaves batched renderers alone. In batch mode it quits
    // after the first Update, which draws the batch; in a window it says
    // when the batch has been drawn and runs on.
    public class Batcher : MonoBehaviour
    {
        int updates;
        const int kNullDevice = 4;

        static void Report(string name)
        {
            GameObject go = GameObject.Find(name);
            Mesh mesh = go.GetComponent<MeshFilter>().sharedMesh;
            Renderer renderer = go.GetComponent<MeshRenderer>();
            Debug.Log("Batched " + name + " " + renderer.isPartOfStaticBatch + " " + mesh.name.Replace(' ', '_') + " " +
                      mesh.vertexCount + " " + mesh.subMeshCount);
        }

        void Start()
        {
            GameObject root = GameObject.Find("Batch Root");
            StaticBatchingUtility.Combine(root);
            Mesh first = GameObject.Find("Left").GetComponent<MeshFilter>().sharedMesh;
            StaticBatchingUtility.Combine(new GameObject[] { GameObject.Find("Left"), GameObject.Find("Right") }, root);
            Mesh again = GameObject.Find("Left").GetComponent<MeshFilter>().sharedMesh;
            Report("Left");
            Report("Right");
            Report("Loose");
            Debug.Log("Batched shared " + (first == GameObject.Find("Right").GetComponent<MeshFilter>().sharedMesh) +
                      " unchanged " + (first == again));
            Bounds b = first.bounds;
            Debug.Log("Batched bounds " + b.center.x.ToString("R") + " " + b.center.y.ToString("R") + " " +
                      b.extents.x.ToString("R") + " " + b.extents.y.ToString("R"));
            Debug.Log("Batched readable " + first.vertices.Length);
        }

        void Update()
        {
            ++updates;
            if (updates == 3 || (updates == 1 && SystemInfo.graphicsDeviceType == kNullDevice))
                Debug.Log("Batched drawn");
            if ((updates == 1 && SystemInfo.graphicsDeviceType == kNullDevice) || Time.realtimeSinceStartup > 60)
                Application.Quit();
        }
    }
}
