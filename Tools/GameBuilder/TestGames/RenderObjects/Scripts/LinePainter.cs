using QueltEngine;

namespace RenderObjects
{
    // After the camera renders, draws two bands of three pixel rows each
    // across the screen in pixel coordinates: yellow on rows 40 to 42 and
    // cyan on rows 60 to 62 from the bottom, from x = 20 to the width less 20.
    public class LinePainter : MonoBehaviour
    {
        Material lines;
        int frames;

        void Start()
        {
            lines = new Material(Shader.Find("Quelt/VertexColor"));
            // Batch mode renders no camera: this is all it shows there.
            Debug.Log("RenderObjects line material " + lines.shader.name);
        }

        void OnPostRender()
        {
            if (lines == null)
                return;
            GL.PushMatrix();
            GL.LoadPixelMatrix();
            bool passSet = lines.SetPass(0);
            float right = Screen.width - 20 + 0.5f;
            GL.Begin(GL.LINES);
            Band(new Color(1.0f, 0.85f, 0.1f, 1.0f), 40, right);
            Band(new Color(0.1f, 0.9f, 0.9f, 1.0f), 60, right);
            GL.End();
            GL.PopMatrix();
            if (++frames == 1)
                Debug.Log("RenderObjects lines " + passSet + " " + Screen.width + " " + Screen.height);
        }

        static void Band(Color colour, int row, float right)
        {
            GL.Color(colour);
            for (int i = 0; i < 3; ++i)
            {
                // Through the pixel centres of one row.
                GL.Vertex3(20.5f, row + i + 0.5f, 0);
                GL.Vertex3(right, row + i + 0.5f, 0);
            }
        }
    }
}
