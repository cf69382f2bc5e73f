using System.Globalization;
using QueltEngine;

namespace SceneComponents
{
    // Bends the line through (0, 3, 0), then, once the trail has moved for
    // 30 frames, logs the LOD the camera shows, the wind on the tree's box
    // and "Scene drawn"; the picture stays until the player is stopped.
    public class Painter : MonoBehaviour
    {
        int updates;

        static string F(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        void Start()
        {
            LineRenderer line = GameObject.Find("Line").GetComponent<LineRenderer>();
            line.SetVertexCount(3);
            line.SetPositions(new Vector3[] { new Vector3(-3, 2, 0), new Vector3(0, 3, 0), new Vector3(3, 2, 0) });
        }

        void Update()
        {
            if (++updates != 32)
                return;
            bool near = GameObject.Find("Tree/Near").GetComponent<Renderer>().isVisible;
            bool far = GameObject.Find("Tree/Far").GetComponent<Renderer>().isVisible;
            Debug.Log("Scene selected " + (near ? "near" : "-") + " " + (far ? "far" : "-"));
            Vector4 wind = WindZone.ComputeWindForce(new Bounds(new Vector3(3, 0, 10), new Vector3(3, 3, 3)));
            Debug.Log("Scene wind force " + F(wind.x) + " " + F(wind.y) + " " + F(wind.z) + " " + F(wind.w));
            Debug.Log("Scene drawn");
        }
    }
}
