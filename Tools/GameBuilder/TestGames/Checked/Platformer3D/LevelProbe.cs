using QueltEngine;

// Asks the level's geometry what the player's abilities would: line of
// sight across the wall, coin pick-up ranges, what is below a point. It asks
// once, in the first fixed step, before anything has moved: the player is
// still at its start, (0, 3, 0).
public class LevelProbe : MonoBehaviour
{
    bool asked;

    void FixedUpdate()
    {
        if (asked)
            return;
        asked = true;
        LinesOfSight();
        RaysDown();
        Overlaps();
        Sweeps();
        BadInput();
    }

    void LinesOfSight()
    {
        RaycastHit hit;
        Vector3 eye = new Vector3(5f, 2f, 0f);
        Check.That("line.wall", Physics.Linecast(eye, new Vector3(12f, 2f, 0f), out hit));
        Check.That("line.wall.point", hit.point);
        Check.That("line.wall.distance", hit.distance);
        Check.That("line.wall.normal", hit.normal);
        Check.Text("line.wall.collider", hit.collider.name);

        Check.That("line.short", Physics.Linecast(eye, new Vector3(7f, 2f, 0f)));
        Check.That("line.back", Physics.Linecast(new Vector3(12f, 2f, 0f), eye, out hit));
        Check.That("line.back.distance", hit.distance);
        Check.That("line.back.normal", hit.normal);
        Check.That("line.otherLayer", Physics.Linecast(eye, new Vector3(12f, 2f, 0f), LayerMask.GetMask("Water")));
        Check.That("line.overTheWall", Physics.Linecast(new Vector3(5f, 4f, 0f), new Vector3(12f, 4f, 0f)));
        Check.That("line.point", Physics.Linecast(eye, eye));
    }

    void RaysDown()
    {
        RaycastHit hit;
        // The coins are triggers on the "Ignore Raycast" layer: the default
        // mask looks through them.
        Vector3 aboveCoin = new Vector3(2f, 3f, 0f);
        Physics.Raycast(aboveCoin, Vector3.down, out hit);
        Check.Text("coinRay.default", hit.collider.name);
        Check.That("coinRay.default.distance", hit.distance);
        Physics.Raycast(aboveCoin, Vector3.down, out hit, 10f, Physics.AllLayers, QueryTriggerInteraction.Collide);
        Check.Text("coinRay.all", hit.collider.name);
        Check.That("coinRay.all.distance", hit.distance);
        Check.That("coinRay.all.point", hit.point);
        Physics.Raycast(aboveCoin, Vector3.down, out hit, 10f, Physics.AllLayers, QueryTriggerInteraction.Ignore);
        Check.Text("coinRay.ignore", hit.collider.name);

        // From above the player: its body is the first thing below.
        Ray down = new Ray(new Vector3(0f, 5f, 0f), Vector3.down);
        Check.That("headRay.hit", Physics.Raycast(down, out hit));
        Check.That("headRay.distance", hit.distance);
        Check.Text("headRay.transform", hit.transform.name);
        Check.That("headRay.hasRigidbody", hit.rigidbody != null);
        Check.That("headRay.tooShort", Physics.Raycast(down, 1f));
        Check.That("headRay.long", Physics.Raycast(down, 1.6f));
        Physics.Raycast(down.origin, Vector3.down * 3f, out hit, 10f);
        Check.That("headRay.longDirection.distance", hit.distance);

        // The floor's own test looks through the player.
        Collider floor = GameObject.Find("Floor").GetComponent<Collider>();
        Check.That("floorRay.hit", floor.Raycast(down, out hit, 10f));
        Check.That("floorRay.distance", hit.distance);
        Check.That("floorRay.short", floor.Raycast(down, out hit, 4f));

        Vector3 aboveCoinB = new Vector3(3f, 3f, 0f);
        Check.That("rayAll.default", Physics.RaycastAll(aboveCoinB, Vector3.down).Length);
        Check.That("rayAll.all", Physics.RaycastAll(aboveCoinB, Vector3.down, 10f, Physics.AllLayers, QueryTriggerInteraction.Collide).Length);
        RaycastHit[] one = new RaycastHit[1];
        Check.That("rayNonAlloc.capped", Physics.RaycastNonAlloc(new Ray(aboveCoinB, Vector3.down), one, 10f, Physics.AllLayers, QueryTriggerInteraction.Collide));
    }

    void Overlaps()
    {
        Vector3 betweenCoins = new Vector3(2.5f, 1f, 0f);
        Check.That("overlap.coins", Physics.OverlapSphere(betweenCoins, 1f).Length);
        Check.That("overlap.coins.ignore", Physics.OverlapSphere(betweenCoins, 1f, Physics.AllLayers, QueryTriggerInteraction.Ignore).Length);
        Check.That("overlap.coins.default", Physics.OverlapSphere(betweenCoins, 1f, Physics.DefaultRaycastLayers).Length);
        Check.That("overlap.small", Physics.OverlapSphere(betweenCoins, 0.2f).Length);
        Collider[] found = new Collider[8];
        Check.That("overlap.nonAlloc", Physics.OverlapSphereNonAlloc(new Vector3(-4f, 1f, 0f), 0.6f, found));
        Check.That("overlap.box", Physics.OverlapBox(betweenCoins, new Vector3(1f, 0.2f, 0.2f)).Length);
        Check.That("overlap.player", Physics.OverlapSphere(new Vector3(0f, 3f, 0f), 0.1f)[0].name == "Player");

        // Room to stand: the default mask does not see the coins either.
        Check.That("check.coin", Physics.CheckSphere(new Vector3(-4f, 1f, 0f), 0.3f));
        Check.That("check.coin.all", Physics.CheckSphere(new Vector3(-4f, 1f, 0f), 0.3f, Physics.AllLayers));
        Check.That("check.nearFloor", Physics.CheckSphere(new Vector3(0f, 0.9f, 0f), 0.3f));
        Check.That("check.onFloor", Physics.CheckSphere(new Vector3(0f, 0.9f, 0f), 0.5f));
        Check.That("check.box", Physics.CheckBox(new Vector3(0f, 1.2f, 0f), new Vector3(0.5f, 0.6f, 0.5f)));
        Check.That("check.box.floor", Physics.CheckBox(new Vector3(0f, 1.2f, 0f), new Vector3(0.5f, 0.75f, 0.5f)));

        Collider floor = GameObject.Find("Floor").GetComponent<Collider>();
        Check.That("floor.bounds", floor.bounds);
        Check.That("floor.closest", floor.ClosestPointOnBounds(new Vector3(20f, 3f, 1f)));
        Check.That("floor.isTrigger", floor.isTrigger);
        Check.That("floor.attachedRigidbody", floor.attachedRigidbody == null);
        Check.That("coin.isTrigger", GameObject.Find("CoinA").GetComponent<Collider>().isTrigger);
    }

    void Sweeps()
    {
        RaycastHit hit;
        Check.That("sphereCast.hit", Physics.SphereCast(new Vector3(-4f, 3f, 0f), 0.5f, Vector3.down, out hit));
        Check.That("sphereCast.distance", hit.distance);
        Check.That("sphereCast.point", hit.point);
        Check.That("sphereCast.ray", Physics.SphereCast(new Ray(new Vector3(-4f, 3f, 0f), Vector3.down), 0.5f, 1.9f));
        Check.That("boxCast.hit", Physics.BoxCast(new Vector3(0f, 5f, 0f), new Vector3(0.5f, 0.5f, 0.5f), Vector3.down, out hit));
        Check.That("boxCast.distance", hit.distance);
        Check.Text("boxCast.collider", hit.collider.name);
        Check.That("capsuleCast.hit", Physics.CapsuleCast(new Vector3(-6f, 3f, -0.5f), new Vector3(-6f, 3f, 0.5f), 0.25f, Vector3.down, out hit, 5f));
        Check.That("capsuleCast.distance", hit.distance);
    }

    void BadInput()
    {
        RaycastHit hit;
        Check.That("bad.zeroDirection", Physics.Raycast(new Vector3(0f, 5f, 0f), Vector3.zero, out hit));
        Check.That("bad.nanOrigin", Physics.Raycast(new Vector3(float.NaN, 5f, 0f), Vector3.down, out hit));
        Check.That("bad.nanDirection", Physics.Raycast(new Vector3(0f, 5f, 0f), new Vector3(0f, float.NaN, 0f)));
        Check.That("bad.nanAll", Physics.RaycastAll(new Vector3(float.NaN, 5f, 0f), Vector3.down).Length);
        Check.That("bad.negativeDistance", Physics.Raycast(new Vector3(0f, 5f, 0f), Vector3.down, -1f));
        // No array to fill: nothing is written and the count is 0.
        Check.That("bad.nullResults", Physics.RaycastNonAlloc(new Vector3(0f, 5f, 0f), Vector3.down, null));
        Check.That("bad.nullOverlapResults", Physics.OverlapSphereNonAlloc(Vector3.zero, 100f, null));
    }
}
