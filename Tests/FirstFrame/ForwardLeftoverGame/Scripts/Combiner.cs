using QueltEngine;

namespace ForwardLeftoverPicture
{
    // Makes its mesh of two unit cubes side by side, centred at (2, 1, 0.5)
    // and (2, 1, -0.5): one 1 x 1 x 2 box.
    public class Combiner : MonoBehaviour
    {
        void Awake()
        {
            // The scene's own cube's mesh, twice.
            Mesh source = GameObject.Find("Cube").GetComponent<MeshFilter>().sharedMesh;
            CombineInstance[] parts = new CombineInstance[2];
            parts[0].mesh = source;
            parts[0].transform = Matrix4x4.TRS(new Vector3(2, 1, 0.5f), Quaternion.identity, Vector3.one);
            parts[1].mesh = source;
            parts[1].transform = Matrix4x4.TRS(new Vector3(2, 1, -0.5f), Quaternion.identity, Vector3.one);
            Mesh combined = new Mesh();
            combined.CombineMeshes(parts, true, true);
            GetComponent<MeshFilter>().sharedMesh = combined;
        }
    }
}
