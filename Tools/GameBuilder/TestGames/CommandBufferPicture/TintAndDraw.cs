using QueltEngine;
using QueltEngine.Rendering;

namespace CommandBufferPicture
{
    // Records one command buffer that the camera runs after its opaque
    // objects: the screen copied into a temporary, blitted back through the
    // tint material (which leaves the upper half alone), then the cube's mesh
    // drawn once more, lower right, with a second material.
    public class TintAndDraw : MonoBehaviour
    {
        public Material tint;
        public Material second;

        void Start()
        {
            tint.SetColor("_Tint", new Color(1, 0.5f, 0.25f, 1));
            second.SetColor("_Color", new Color(0.25f, 0.75f, 0.5f, 1));
            int copy = Shader.PropertyToID("_ScreenCopy");
            var buffer = new CommandBuffer();
            buffer.name = "Tint and draw";
            buffer.GetTemporaryRT(copy, Screen.width, Screen.height, 0, FilterMode.Point);
            buffer.Blit(BuiltinRenderTextureType.CurrentActive, copy);
            buffer.Blit(copy, BuiltinRenderTextureType.CameraTarget, tint);
            buffer.ReleaseTemporaryRT(copy);
            Mesh mesh = GameObject.Find("Cube").GetComponent<MeshFilter>().sharedMesh;
            buffer.DrawMesh(mesh, Matrix4x4.TRS(new Vector3(3, -1.5f, 0), Quaternion.identity, new Vector3(1, 1, 1)), second);
            GetComponent<Camera>().AddCommandBuffer(CameraEvent.AfterForwardOpaque, buffer);
            Debug.Log("CommandBufferPicture recorded " + buffer.name + " " + Screen.width + " " + Screen.height);
        }
    }
}
