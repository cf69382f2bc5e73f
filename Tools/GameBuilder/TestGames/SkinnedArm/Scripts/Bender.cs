using QueltEngine;

namespace SkinnedArm
{
    // Bends the arm's forearm 45 degrees about Z, sets the quad's blend shape
    // to 60, and logs what baking both gives, with the combined arm and quad.
    // In batch mode it quits after the third Update; in a window it says
    // when the bent arm has been drawn and runs on.
    public class Bender : MonoBehaviour
    {
        int updates;
        const int kNullDevice = 4;

        static string Point(Vector3 p)
        {
            return p.x.ToString("R") + " " + p.y.ToString("R") + " " + p.z.ToString("R");
        }

        void Start()
        {
            GameObject.Find("Bone1").transform.localRotation = Quaternion.AngleAxis(45, new Vector3(0, 0, 1));
            SkinnedMeshRenderer shape = GameObject.Find("Shape").GetComponent<SkinnedMeshRenderer>();
            shape.SetBlendShapeWeight(0, 60);
            Debug.Log("Skinned weight " + shape.GetBlendShapeWeight(0).ToString("R"));

            SkinnedMeshRenderer arm = GameObject.Find("Arm").GetComponent<SkinnedMeshRenderer>();
            Debug.Log("Skinned bones " + arm.bones.Length + " " + arm.bones[1].name + " " + arm.sharedMesh.name);
            Mesh bakedArm = new Mesh();
            arm.BakeMesh(bakedArm);
            Vector3[] armVertices = bakedArm.vertices;
            for (int i = 0; i < armVertices.Length; ++i)
                Debug.Log("Skinned arm " + i + " " + Point(armVertices[i]));
            Mesh bakedQuad = new Mesh();
            shape.BakeMesh(bakedQuad);
            Vector3[] quadVertices = bakedQuad.vertices;
            for (int i = 0; i < quadVertices.Length; ++i)
                Debug.Log("Skinned quad " + i + " " + Point(quadVertices[i]));

            CombineInstance[] parts = new CombineInstance[2];
            parts[0].mesh = bakedArm;
            parts[0].transform = Matrix4x4.identity;
            parts[1].mesh = bakedQuad;
            parts[1].transform = Matrix4x4.TRS(new Vector3(0, 0, 3), Quaternion.identity, new Vector3(-1, 1, 1));
            Mesh combined = new Mesh();
            combined.CombineMeshes(parts, false, true);
            int[] mirrored = combined.GetTriangles(1);
            Debug.Log("Skinned combined " + combined.vertexCount + " " + combined.subMeshCount + " " +
                      mirrored[0] + " " + mirrored[1] + " " + mirrored[2]);
        }

        void Update()
        {
            ++updates;
            if (updates == 3)
                Debug.Log("Skinned drawn");
            if ((updates == 3 && SystemInfo.graphicsDeviceType == kNullDevice) || Time.realtimeSinceStartup > 60)
                Application.Quit();
        }
    }
}
