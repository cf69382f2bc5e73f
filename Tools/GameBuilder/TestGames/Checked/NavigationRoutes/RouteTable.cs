using System.Collections;
using QueltEngine;

// Four floors side by side on one baked mesh: open, one wall, two walls and
// a crate that carves itself out. Once the crate's hole is cut, each route
// of the table is asked of the mesh (NavMesh.CalculatePath) and of the
// agent (warped to its start, its path read back), there and back; the
// lengths of their corners are logged.
public class RouteTable : MonoBehaviour
{
    struct Route
    {
        public string name;
        public Vector3 a, b;
        public Route(string name, float ax, float az, float bx, float bz)
        {
            this.name = name;
            a = new Vector3(ax, 0f, az);
            b = new Vector3(bx, 0f, bz);
        }
    }

    static readonly Route[] routes = {
        new Route("open.diagonal", 1f, 1f, 11f, 9f),
        new Route("open.shallow", 0.5f, 2f, 11.5f, 3.2f),
        new Route("wall.roundTheEnd", 22f, 2f, 30f, 2f),
        new Route("wall.cornerToCorner", 22f, 1f, 30f, 9f),
        new Route("walls.zigzag", 41f, 1f, 51f, 9f),
        new Route("walls.alongTheBottom", 42f, 9f, 50f, 1f),
        new Route("crate.tie", 62f, 5f, 70f, 5f),
        new Route("crate.diagonalTie", 63f, 2f, 69f, 8f),
        new Route("crate.offCentre", 62f, 4f, 70f, 7.5f),
    };

    NavMeshAgent agent;

    static float Length(Vector3[] corners)
    {
        float length = 0f;
        for (int i = 1; i < corners.Length; ++i)
            length += (corners[i] - corners[i - 1]).magnitude;
        return length;
    }

    IEnumerator Start()
    {
        agent = GetComponent<NavMeshAgent>();
        agent.isStopped = true;
        NavMeshHit hit;
        Vector3 crate = GameObject.Find("Crate").transform.position;
        int frames = 0;
        while (NavMesh.SamplePosition(crate, out hit, 0.1f, NavMesh.AllAreas) && frames < 300)
        {
            ++frames;
            yield return null;
        }
        Check.That("crate.carved", !NavMesh.SamplePosition(crate, out hit, 0.1f, NavMesh.AllAreas));

        foreach (Route route in routes)
        {
            for (int way = 0; way < 2; ++way)
            {
                Vector3 from = way == 0 ? route.a : route.b;
                Vector3 to = way == 0 ? route.b : route.a;
                string at = route.name + (way == 0 ? ".there" : ".back");

                NavMeshPath path = new NavMeshPath();
                bool found = NavMesh.CalculatePath(from, to, NavMesh.AllAreas, path);
                Check.That(at + ".found", found && path.status == NavMeshPathStatus.PathComplete);
                Check.That(at + ".CalculatePath", Length(path.corners));
                Check.That(at + ".end", path.corners[path.corners.Length - 1]);

                // A warp makes a new crowd agent: halt it again, so that
                // its path starts where it was put.
                agent.Warp(from);
                agent.isStopped = true;
                agent.SetDestination(to);
                while (agent.pathPending)
                    yield return null;
                Vector3[] corners = agent.path.corners;
                Check.That(at + ".agent.path", Length(corners));
                Check.That(at + ".agent.end", corners[corners.Length - 1]);
            }
        }
        Application.Quit();
    }
}
