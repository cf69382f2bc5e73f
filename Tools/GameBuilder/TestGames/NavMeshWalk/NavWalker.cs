using System;
using QueltEngine;
using QueltEngine.SceneManagement;

// Sends its agent to the far side of the box, logs the path's corners once
// the path is ready and its position every frame, and quits on arrival.
// On the way it asks an agent off the mesh and a destroyed one for things.
public class NavWalker : MonoBehaviour
{
    NavMeshAgent agent;
    NavMeshAgent doomed;
    bool cornersLogged;
    int frame;
    int stage;
    int stageFrame;

    static bool OnMesh(float x, float z)
    {
        NavMeshHit hit;
        return NavMesh.SamplePosition(new Vector3(x, 0f, z), out hit, 0.5f, NavMesh.AllAreas);
    }

    static string V(Vector3 v) { return v.x.ToString("0.0000") + " " + v.y.ToString("0.0000") + " " + v.z.ToString("0.0000"); }

    void Start()
    {
        Time.captureFramerate = 30;
        agent = GetComponent<NavMeshAgent>();
        Debug.Log("on mesh " + agent.isOnNavMesh);
        // The records the engine copies whole into managed memory.
        Debug.Log("record sizes " + System.Runtime.InteropServices.Marshal.SizeOf(typeof(OffMeshLinkData)) + " " +
                  System.Runtime.InteropServices.Marshal.SizeOf(typeof(NavMeshHit)));
        OffMeshLinkData none = agent.currentOffMeshLinkData;
        Debug.Log("no link " + none.valid + " " + (none.offMeshLink == null));
        Debug.Log("destination set " + agent.SetDestination(new Vector3(7.5f, 0f, 7.5f)));
        NavMeshAgent stranded = GameObject.Find("Stranded").GetComponent<NavMeshAgent>();
        Debug.Log("stranded remaining " + float.IsPositiveInfinity(stranded.remainingDistance));
        Debug.Log("stranded destination " + stranded.SetDestination(new Vector3(0f, 0f, 0f)));
        doomed = GameObject.Find("Doomed").GetComponent<NavMeshAgent>();
        Destroy(doomed);
        NavMeshPath path = new NavMeshPath();
        Debug.Log("fresh path " + (int)path.status + " " + path.corners.Length);
        Debug.Log("nan path " + NavMesh.CalculatePath(new Vector3(1f, 0f, 1f), new Vector3(float.NaN, 0f, 1f), NavMesh.AllAreas, path));
        try { agent.SetPath(null); Debug.Log("null path taken"); }
        catch (NullReferenceException) { Debug.Log("null path throws"); }
        Debug.Log("area -1 cost " + NavMesh.GetAreaCost(-1));
        agent.SetAreaCost(32, 5f);
        Debug.Log("area 32 cost " + agent.GetAreaCost(32));
        Debug.Log("walkable area " + NavMesh.GetAreaFromName("Walkable") + " jump cost " + NavMesh.GetAreaCost(2));
        NavMeshHit hit;
        Debug.Log("sample " + NavMesh.SamplePosition(new Vector3(1f, 0.5f, 1f), out hit, 1f, NavMesh.AllAreas) + " " + V(hit.position));
    }

    void Update()
    {
        ++frame;
        if (frame == 2)
        {
            try { float s = doomed.speed; Debug.Log("destroyed speed " + s); }
            catch (NullReferenceException) { Debug.Log("destroyed agent throws"); }
        }
        if (!cornersLogged && !agent.pathPending)
        {
            Vector3[] corners = agent.path.corners;
            Debug.Log("corners " + corners.Length);
            for (int i = 0; i < corners.Length; ++i)
                Debug.Log("corner " + i + " " + V(corners[i]));
            cornersLogged = true;
        }
        if (stage > 0)
        {
            Additive();
            return;
        }
        Debug.Log("position " + V(transform.position));
        if (cornersLogged && agent.remainingDistance < 0.1f)
        {
            Debug.Log("arrived " + V(transform.position));
            stage = 1;
            stageFrame = frame;
        }
        else if (frame > 3000)
        {
            Debug.Log("gave up");
            Application.Quit();
        }
    }

    // After the walk: an island scene loaded beside this one joins the mesh
    // and leaves it with its unload; a scene baked otherwise is refused.
    void Additive()
    {
        if (frame != stageFrame + 1)
            return;
        switch (stage)
        {
        case 1:
            Debug.Log("before island " + OnMesh(22f, 2f));
            SceneManager.LoadScene("Island", LoadSceneMode.Additive);
            break;
        case 2:
            Debug.Log("island " + OnMesh(22f, 2f) + " main " + OnMesh(1f, 1f));
            SceneManager.UnloadScene("Island");
            break;
        case 3:
            Debug.Log("after island " + OnMesh(22f, 2f) + " main " + OnMesh(1f, 1f));
            SceneManager.LoadScene("OtherBake", LoadSceneMode.Additive);
            break;
        case 4:
            Debug.Log("other bake " + OnMesh(42f, 2f) + " main " + OnMesh(1f, 1f));
            Application.Quit();
            break;
        }
        ++stage;
        stageFrame = frame;
    }
}
