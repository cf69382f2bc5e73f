using QueltEngine;

// Sends its agent across the floor, and after one second moves a carving
// wall across its route. Logs the path before and once the agent has
// searched again (or two seconds after the carving), whether the wall's
// middle is still walkable, and the agent's position every frame; quits on
// arrival or after 20 seconds.
public class CarveWalker : MonoBehaviour
{
    NavMeshAgent agent;
    GameObject wall;
    Vector3 target = new Vector3(8.5f, 0f, 5f);
    int frame;
    int pathsLogged;
    int carvedAt = -1;

    // Whether the agent's path leaves the straight line z = 5.
    bool Bent()
    {
        foreach (Vector3 c in agent.path.corners)
            if (c.z > 5.01f || c.z < 4.99f)
                return true;
        return false;
    }

    static string V(Vector3 v) { return v.x.ToString("0.0000") + " " + v.y.ToString("0.0000") + " " + v.z.ToString("0.0000"); }

    static bool Walkable(Vector3 p)
    {
        NavMeshHit hit;
        return NavMesh.SamplePosition(p, out hit, 0.3f, NavMesh.AllAreas);
    }

    void Start()
    {
        Time.captureFramerate = 30;
        agent = GetComponent<NavMeshAgent>();
        wall = GameObject.Find("Wall");
        Debug.Log("wall carves " + wall.GetComponent<NavMeshObstacle>().carving);
        Debug.Log("destination set " + agent.SetDestination(target));
    }

    void LogPath()
    {
        Vector3[] corners = agent.path.corners;
        ++pathsLogged;
        Debug.Log("path " + pathsLogged + " corners " + corners.Length);
        for (int i = 0; i < corners.Length; ++i)
            Debug.Log("corner " + pathsLogged + " " + i + " " + V(corners[i]));
    }

    void Update()
    {
        ++frame;
        if (pathsLogged == 0 && !agent.pathPending)
            LogPath();
        if (frame == 30)
        {
            Debug.Log("before wall " + Walkable(new Vector3(6.2f, 0f, 5.2f)));
            wall.transform.position = new Vector3(6.2f, 0f, 5.2f);
            Debug.Log("wall placed " + V(transform.position));
        }
        if (frame == 31)
        {
            // The carving of the last frame is in the mesh now; the agent
            // finds its corridor cut and searches again by itself.
            Debug.Log("after wall " + Walkable(new Vector3(6.2f, 0f, 5.2f)));
            carvedAt = frame;
        }
        if (pathsLogged == 1 && carvedAt > 0 && !agent.pathPending && (Bent() || frame > carvedAt + 60))
            LogPath();
        Debug.Log("position " + V(transform.position));
        if (pathsLogged == 2 && agent.remainingDistance < 0.1f)
        {
            Debug.Log("arrived " + V(transform.position));
            Application.Quit();
        }
        if (frame > 600)
        {
            Debug.Log("timed out");
            Application.Quit();
        }
    }
}
