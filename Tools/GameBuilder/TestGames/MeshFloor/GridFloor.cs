using QueltEngine;

// A level's floor made in script: a flat grid of cells x cells one-metre
// quads facing up, two triangles each, given to a MeshCollider.
public class GridFloor : MonoBehaviour
{
    public int cells = 4;

    void Awake()
    {
        int row = cells + 1;
        Vector3[] vertices = new Vector3[row * row];
        for (int z = 0; z <= cells; ++z)
            for (int x = 0; x <= cells; ++x)
                vertices[z * row + x] = new Vector3(x, 0, z);
        int[] triangles = new int[cells * cells * 6];
        int t = 0;
        for (int z = 0; z < cells; ++z)
            for (int x = 0; x < cells; ++x)
            {
                int a = z * row + x, b = a + 1, c = a + row, d = c + 1;
                triangles[t++] = a; triangles[t++] = c; triangles[t++] = b;
                triangles[t++] = b; triangles[t++] = c; triangles[t++] = d;
            }
        Mesh mesh = new Mesh();
        mesh.name = "Grid";
        mesh.vertices = vertices;
        mesh.triangles = triangles;
        mesh.RecalculateNormals();
        gameObject.AddComponent<MeshCollider>().sharedMesh = mesh;
    }
}
