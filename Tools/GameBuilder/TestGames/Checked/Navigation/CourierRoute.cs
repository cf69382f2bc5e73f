using System;
using System.Collections;
using QueltEngine;

// A courier on a floor with a box in the middle: asks the mesh about
// points, rays and the route past the box, then walks it, halts on the way
// (isStopped) and goes on to the drop-off, where it is warped back to the
// depot. Frames are exactly 1/30 s.
public class CourierRoute : MonoBehaviour
{
    public Vector3 dropOff = new Vector3(8f, 0f, 4.5f);
    public Vector3 depot = new Vector3(1f, 0f, 9f);
    public Vector3 farAway = new Vector3(30f, 0f, 30f);

    NavMeshAgent agent;

    void Awake()
    {
        Time.captureFramerate = 30;
        agent = GetComponent<NavMeshAgent>();
    }

    static float Length(Vector3[] corners, Vector3 from)
    {
        float length = 0f;
        Vector3 at = from;
        foreach (Vector3 corner in corners)
        {
            length += (corner - at).magnitude;
            at = corner;
        }
        return length;
    }

    void Corners(string at, NavMeshPath path)
    {
        Vector3[] corners = path.corners;
        Check.That(at + ".corners", corners.Length);
        for (int i = 0; i < corners.Length; ++i)
            Check.That(at + ".corner" + i, corners[i]);
    }

    IEnumerator Start()
    {
        Check.That("agent.isOnNavMesh", agent.isOnNavMesh);
        Check.That("agent.speed", agent.speed);
        Check.That("agent.acceleration", agent.acceleration);
        Check.That("agent.angularSpeed", agent.angularSpeed);
        Check.That("agent.stoppingDistance", agent.stoppingDistance);
        Check.That("agent.isStopped", agent.isStopped);

        Queries();

        // Nowhere near the mesh: refused, and the agent stays put.
        Check.That("offMesh.SetDestination", agent.SetDestination(farAway));
        Check.That("offMesh.hasPath", agent.hasPath);

        Check.That("SetDestination", agent.SetDestination(dropOff));
        Check.That("SetDestination.pathPending", agent.pathPending);
        Check.That("destination", agent.destination);
        Vector3 start = transform.position;
        while (agent.pathPending)
            yield return null;
        Check.That("path.hasPath", agent.hasPath);
        // The path starts where the agent stands: it has set off already.
        Vector3[] route = agent.path.corners;
        Check.That("path.corners", route.Length);
        Check.That("path.setOff", (route[0] - start).magnitude);
        for (int i = 1; i < route.Length; ++i)
            Check.That("path.corner" + i, route[i]);
        Check.That("path.remainingDistance.alongPath", agent.remainingDistance - Length(route, transform.position));

        yield return new WaitForSeconds(1f);
        Check.That("walking.speed", agent.velocity.magnitude);
        Check.That("walking.remainingDistance.alongPath",
                   agent.remainingDistance - Length(agent.path.corners, transform.position));

        // Halted: it brakes, then holds its place and its path.
        agent.isStopped = true;
        Check.That("halt.isStopped", agent.isStopped);
        yield return new WaitForSeconds(0.5f);
        Vector3 halted = transform.position;
        float remaining = agent.remainingDistance;
        Check.That("halt.speed", agent.velocity.magnitude);
        yield return new WaitForSeconds(1f);
        Check.That("halt.moved", (transform.position - halted).magnitude);
        Check.That("halt.remainingDistance.kept", agent.remainingDistance - remaining);
        Check.That("halt.hasPath", agent.hasPath);

        agent.isStopped = false;
        Check.That("resume.isStopped", agent.isStopped);
        float waited = 0f;
        while (agent.remainingDistance > 0.01f || agent.velocity.magnitude > 0.01f)
        {
            waited += Time.deltaTime;
            if (waited > 20f)
                break;
            yield return null;
        }
        Check.That("arrival.position", transform.position);
        Check.That("arrival.remainingDistance", agent.remainingDistance);

        Check.That("warp", agent.Warp(depot));
        Check.That("warp.position", transform.position);
        agent.isStopped = true;
        agent.ResetPath();
        Check.That("reset.isStopped", agent.isStopped);
        Check.That("reset.hasPath", agent.hasPath);
        Application.Quit();
    }

    void Queries()
    {
        NavMeshHit hit;
        // Inside the box: the nearest walkable point is on its near side.
        Check.That("sample.inBox", NavMesh.SamplePosition(new Vector3(4.5f, 0f, 5f), out hit, 5f, NavMesh.AllAreas));
        Check.That("sample.inBox.position", hit.position);
        Check.That("sample.inBox.distance", hit.distance);
        Check.That("sample.far", NavMesh.SamplePosition(farAway, out hit, 1f, NavMesh.AllAreas));

        Check.That("raycast.box", NavMesh.Raycast(transform.position, dropOff, out hit, NavMesh.AllAreas));
        Check.That("raycast.box.position", hit.position);
        Check.That("raycast.box.distance", hit.distance);
        Check.That("raycast.clear", NavMesh.Raycast(new Vector3(1f, 0f, 1f), new Vector3(9f, 0f, 1f), out hit,
                                                    NavMesh.AllAreas));

        NavMeshPath path = new NavMeshPath();
        Check.That("CalculatePath", NavMesh.CalculatePath(transform.position, dropOff, NavMesh.AllAreas, path));
        Check.Text("CalculatePath.status", path.status.ToString());
        Corners("CalculatePath", path);
        Check.That("CalculatePath.length", Length(path.corners, transform.position));

        NavMeshPath own = new NavMeshPath();
        Check.That("agent.CalculatePath", agent.CalculatePath(dropOff, own));
        Corners("agent.CalculatePath", own);

        try
        {
            NavMesh.CalculatePath(transform.position, dropOff, NavMesh.AllAreas, null);
            Check.Text("CalculatePath.null", "no exception");
        }
        catch (ArgumentNullException e)
        {
            Check.Text("CalculatePath.null", e.GetType().Name + " " + e.ParamName);
        }
    }
}
