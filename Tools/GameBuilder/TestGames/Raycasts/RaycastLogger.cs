using System;
using QueltEngine;

// Casts rays through the scene at start and logs what they hit, then quits.
public class RaycastLogger : MonoBehaviour
{
    static string V(Vector3 v)
    {
        return v.x.ToString("0.00") + "," + v.y.ToString("0.00") + "," + v.z.ToString("0.00");
    }

    void Start()
    {
        Vector3 origin = new Vector3(0, 10, 0);
        RaycastHit hit;
        bool found = Physics.Raycast(origin, new Vector3(0, -1, 0), out hit, 20);
        Debug.Log("ray " + found + " " + hit.collider.name + " " + hit.distance.ToString("0.00") + " " + V(hit.point));
        found = Physics.Raycast(origin, new Vector3(0, -1, 0), out hit, 20, ~(1 << 8));
        Debug.Log("unmasked " + found + " " + hit.collider.name + " " + hit.distance.ToString("0.00"));
        found = Physics.Raycast(origin, new Vector3(0, -1, 0), out hit, 20, 1 << 5);
        Debug.Log("masked " + found + " " + (hit.collider == null ? "none" : hit.collider.name));
        Debug.Log("all " + Physics.RaycastAll(origin, new Vector3(0, -1, 0), 20).Length);
        Debug.Log("zero " + Physics.Raycast(origin, new Vector3(0, 0, 0), out hit, 20) + " " + (hit.collider == null));
        found = Physics.Raycast(origin, new Vector3(0, -2, 0), out hit, 20);
        Debug.Log("long " + found + " " + hit.distance.ToString("0.00"));

        RaycastHit[] results = new RaycastHit[4];
        for (int i = 0; i < results.Length; ++i)
            results[i].distance = 99;
        int count = Physics.RaycastNonAlloc(origin, new Vector3(0, -1, 0), results, 8);
        Debug.Log("nonalloc " + count + " " + (results[0].collider != null) + " " + (results[1].collider != null) +
                  " " + results[2].distance + " " + results[3].distance + " " + (results[2].collider == null));
        Debug.Log("nullarray " + Physics.OverlapSphereNonAlloc(origin, 100, null));

        // Collections while the arrays are filled see managed colliders only.
        int named = 0;
        for (int round = 0; round < 200; ++round)
        {
            byte[] garbage = new byte[4096];
            garbage[0] = 1;
            if (round % 20 == 0)
                GC.Collect();
            int n = Physics.RaycastNonAlloc(origin, new Vector3(0, -1, 0), results, 20);
            for (int i = 0; i < n; ++i)
                if (results[i].collider.name.Length > 0)
                    ++named;
        }
        GC.Collect();
        Debug.Log("collected " + named);

        Collider[] near = Physics.OverlapSphere(new Vector3(0, 2, 0), 0.6f);
        Debug.Log("overlap " + near.Length + " " + near[0].name);
        Collider floor = GameObject.Find("Floor").GetComponent<BoxCollider>();
        found = floor.Raycast(new Ray(origin, new Vector3(0, -1, 0)), out hit, 100);
        Debug.Log("collider " + found + " " + hit.collider.name + " " + hit.distance.ToString("0.00"));
        Debug.Log("check " + Physics.CheckSphere(new Vector3(0, 5, 0), 0.1f) + " " +
                  Physics.CheckSphere(new Vector3(0, 7, 0), 0.1f));
        Rigidbody mover = GameObject.Find("Mover").GetComponent<Rigidbody>();
        found = mover.SweepTest(new Vector3(0, -1, 0), out hit, 10);
        Debug.Log("sweep " + found + " " + hit.collider.name + " " + hit.distance.ToString("0.00") + " " +
                  mover.SweepTestAll(new Vector3(0, -1, 0), 10).Length + " " + mover.SweepTest(new Vector3(0, 0, 0), out hit, 10));
        mover.drag = 0.25f;
        mover.sleepVelocity = 3;
        BoxCollider low = GameObject.Find("Low").GetComponent<BoxCollider>();
        low.center = new Vector3(0, 0.5f, 0);
        Debug.Log("settings " + mover.drag.ToString("0.00") + " " + mover.sleepVelocity + " " + low.center.y.ToString("0.00") +
                  " " + mover.isKinematic + " " + (low.bounds.center.y + low.bounds.extents.y).ToString("0.00"));
        Physics.bounceThreshold = 3;
        Physics.sleepVelocity = 2;
        Debug.Log("physics " + Physics.bounceThreshold + " " + Physics.sleepVelocity + " " + Physics.queriesHitTriggers);
        // A mesh collider far to the side: its triangle and texture coordinate.
        found = Physics.Raycast(new Vector3(20.5f, 10, 0.2f), new Vector3(0, -1, 0), out hit, 20);
        MeshCollider sheet = hit.collider as MeshCollider;
        Debug.Log("mesh " + found + " " + hit.collider.name + " " + hit.distance.ToString("0.00") + " " +
                  hit.triangleIndex + " " + hit.textureCoord.x.ToString("0.00") + "," +
                  hit.textureCoord.y.ToString("0.00") + " " + (sheet != null) + " " + sheet.sharedMesh.name +
                  " " + sheet.convex);
        Application.Quit();
    }
}
