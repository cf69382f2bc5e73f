using QueltEngine;

namespace RenderObjects
{
    // Sets the stage from script: a quad mesh of its own on "Quad", the
    // player's own material recoloured, the crate tinted through a property
    // block (its material stays shared with the player's original and with
    // the bystander, which keeps the material's own colour), the camera's
    // solid background. Logs what it did and where each object lands on
    // the screen. On the null device (batch mode) it quits after
    // quitAfterUpdates frames; in a window it plays until stopped.
    public class Director : MonoBehaviour
    {
        const int kNullDevice = 4;

        public int quitAfterUpdates = 5;

        int updates;

        void Start()
        {
            GameObject quad = GameObject.Find("Quad");
            Mesh mesh = new Mesh();
            mesh.vertices = new Vector3[] {
                new Vector3(-1.5f, -0.8f, 0), new Vector3(1.5f, -0.8f, 0),
                new Vector3(1.5f, 0.8f, 0), new Vector3(-1.5f, 0.8f, 0) };
            // Clockwise as the camera sees them: the front faces.
            mesh.triangles = new int[] { 0, 3, 2, 0, 2, 1 };
            Vector3 back = new Vector3(0, 0, -1);
            mesh.normals = new Vector3[] { back, back, back, back };
            mesh.uv = new Vector2[] { new Vector2(0, 0), new Vector2(1, 0), new Vector2(1, 1), new Vector2(0, 1) };
            Color white = new Color(1, 1, 1, 1);
            mesh.colors = new Color[] { white, white, white, white };
            quad.GetComponent<MeshFilter>().mesh = mesh;
            Material quadMaterial = new Material(Shader.Find("Quelt/Lit"));
            quadMaterial.color = new Color(0.3f, 0.5f, 1.0f, 1.0f);
            quad.GetComponent<MeshRenderer>().sharedMaterial = quadMaterial;
            Mesh shown = quad.GetComponent<MeshFilter>().sharedMesh;
            Debug.Log("RenderObjects quad " + shown.vertexCount + " vertices " + shown.triangles.Length +
                      " indices " + shown.normals.Length + " normals " + shown.uv.Length + " uv " +
                      shown.colors.Length + " colors " + quad.GetComponent<MeshRenderer>().sharedMaterial.color);

            Renderer player = GameObject.Find("Player").GetComponent<Renderer>();
            Material shared = player.sharedMaterial;
            player.material.color = new Color(0.9f, 0.3f, 0.2f, 1.0f);
            Debug.Log("RenderObjects player " + player.material.color + " own " + (player.sharedMaterial != shared) +
                      " shared " + shared.color);

            Renderer crate = GameObject.Find("Crate").GetComponent<Renderer>();
            int colorID = Shader.PropertyToID("_Color");
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.SetColor(colorID, new Color(0.2f, 0.9f, 0.5f, 1.0f));
            crate.SetPropertyBlock(block);
            MaterialPropertyBlock readBack = new MaterialPropertyBlock();
            crate.GetPropertyBlock(readBack);
            Vector4 tint = readBack.GetVector(colorID);
            Debug.Log("RenderObjects crate " + new Color(tint.x, tint.y, tint.z, tint.w) + " shared " +
                      (crate.sharedMaterial == shared) + " " + crate.sharedMaterial.color);

            Camera view = Camera.main;
            view.clearFlags = CameraClearFlags.SolidColor;
            view.backgroundColor = new Color(0.1f, 0.2f, 0.3f, 1.0f);
            Debug.Log("RenderObjects camera " + view.clearFlags + " " + view.backgroundColor + " " +
                      view.pixelWidth + " " + view.pixelHeight + " " + view.fieldOfView.ToString("R") + " " +
                      view.aspect.ToString("R"));
            foreach (string name in new string[] { "Player", "Crate", "Bystander", "Quad" })
            {
                Vector3 p = view.WorldToScreenPoint(GameObject.Find(name).transform.position);
                Debug.Log("RenderObjects screen " + name + " " + p.x.ToString("R") + " " + p.y.ToString("R") + " " +
                          p.z.ToString("R"));
            }
        }

        void Update()
        {
            ++updates;
            if (updates == quitAfterUpdates && SystemInfo.graphicsDeviceType == kNullDevice)
                Application.Quit();
        }
    }
}
