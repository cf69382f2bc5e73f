using QueltEngine;

// Every built-in mesh a description may name, read as a script reads a mesh:
// its vertex and triangle counts and its bounds; and a mesh filter naming
// one, as a newcomer's first sphere does.
public class MeshCounter : MonoBehaviour
{
    public Mesh[] meshes;

    void Start()
    {
        foreach (Mesh mesh in meshes)
        {
            Check.That("mesh." + mesh.name + ".vertices", mesh.vertexCount);
            Check.That("mesh." + mesh.name + ".triangles", mesh.triangles.Length / 3);
            Check.That("mesh." + mesh.name + ".size", mesh.bounds.size);
        }
        Mesh shown = GameObject.Find("Ball").GetComponent<MeshFilter>().sharedMesh;
        Check.Text("filter.mesh", shown.name);
        Check.That("filter.vertices", shown.vertexCount);
    }

    void Update()
    {
        Application.Quit();
    }
}
