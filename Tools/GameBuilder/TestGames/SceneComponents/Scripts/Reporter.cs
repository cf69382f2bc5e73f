using System.Globalization;
using QueltEngine;

namespace SceneComponents
{
    // Reshapes the line, turns the wind up and reports, once the trail has
    // moved for 30 frames, which LOD of the tree the camera shows; then
    // forces the near LOD, reports again and quits ("Scene ..." lines).
    public class Reporter : MonoBehaviour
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
            Debug.Log("Scene line " + line.useWorldSpace);
            WindZone wind = GameObject.Find("Wind").GetComponent<WindZone>();
            wind.windMain = 2.0f;
            Debug.Log("Scene wind " + F(wind.windMain) + " " + wind.mode);
            LODGroup group = GameObject.Find("Tree").GetComponent<LODGroup>();
            Debug.Log("Scene lods " + group.lodCount + " " + F(group.size));
            TrailRenderer trail = GameObject.Find("Trail").GetComponent<TrailRenderer>();
            Debug.Log("Scene trail " + F(trail.time) + " " + F(trail.startWidth));
        }

        void Update()
        {
            ++updates;
            LODGroup group = GameObject.Find("Tree").GetComponent<LODGroup>();
            if (updates == 32)
            {
                Debug.Log("Scene selected " + Shown());
                group.ForceLOD(0);
            }
            else if (updates == 34)
            {
                Debug.Log("Scene forced " + Shown());
                Application.Quit();
            }
        }

        static string Shown()
        {
            bool near = GameObject.Find("Tree/Near").GetComponent<Renderer>().isVisible;
            bool far = GameObject.Find("Tree/Far").GetComponent<Renderer>().isVisible;
            bool line = GameObject.Find("Line").GetComponent<Renderer>().isVisible;
            return (near ? "near" : "-") + " " + (far ? "far" : "-") + " " + (line ? "line" : "-");
        }
    }
}
