using QueltEngine;

// Asks the 2D level what the player's abilities would: line of sight across
// the wall, coin ranges, what is below a point; and spins and pushes the
// floating crate. It asks in the first fixed step, before anything has
// moved: the player is still at its start, (0, 3).
public class LevelProbe2D : MonoBehaviour
{
    public int crateSteps = 50;

    Rigidbody2D crate;
    int step;

    void FixedUpdate()
    {
        ++step;
        if (step == 1)
        {
            LinesOfSight();
            RaysDown();
            Overlaps();
            Casts();
            PushCrate();
        }
        if (step == crateSteps + 1)
        {
            Check.That("crate.later.velocity", crate.velocity);
            Check.That("crate.later.angularVelocity", crate.angularVelocity);
            Check.That("crate.later.rotation", crate.rotation);
            Check.That("crate.later.position", crate.position);
        }
    }

    void LinesOfSight()
    {
        Vector2 eye = new Vector2(5f, 2f);
        RaycastHit2D wall = Physics2D.Linecast(eye, new Vector2(12f, 2f));
        Check.That("line.wall", (bool)wall);
        Check.That("line.wall.point", wall.point);
        Check.That("line.wall.distance", wall.distance);
        Check.That("line.wall.fraction", wall.fraction);
        Check.That("line.wall.normal", wall.normal);
        Check.Text("line.wall.collider", wall.collider.name);
        Check.That("line.short", (bool)Physics2D.Linecast(eye, new Vector2(7f, 2f)));
        RaycastHit2D back = Physics2D.Linecast(new Vector2(12f, 2f), eye);
        Check.That("line.back.distance", back.distance);
        Check.That("line.back.normal", back.normal);
        Check.That("line.otherLayer", (bool)Physics2D.Linecast(eye, new Vector2(12f, 2f), LayerMask.GetMask("Water")));
        Check.That("line.overTheWall", (bool)Physics2D.Linecast(new Vector2(5f, 4f), new Vector2(12f, 4f)));
        Check.That("line.all", Physics2D.LinecastAll(new Vector2(-12f, 5f), new Vector2(12f, 5f)).Length);
    }

    void RaysDown()
    {
        Vector2 aboveCoin = new Vector2(2f, 3f);
        RaycastHit2D hit = Physics2D.Raycast(aboveCoin, Vector2.down);
        Check.Text("coinRay.default", hit.collider.name);
        Check.That("coinRay.default.distance", hit.distance);
        hit = Physics2D.Raycast(aboveCoin, Vector2.down, 10f, Physics2D.AllLayers);
        Check.Text("coinRay.all", hit.collider.name);
        Check.That("coinRay.all.distance", hit.distance);
        Check.That("coinRay.all.point", hit.point);
        Physics2D.queriesHitTriggers = false;
        hit = Physics2D.Raycast(aboveCoin, Vector2.down, 10f, Physics2D.AllLayers);
        Check.Text("coinRay.noTriggers", hit.collider.name);
        Physics2D.queriesHitTriggers = true;
        Check.That("coinRay.tooDeep", (bool)Physics2D.Raycast(aboveCoin, Vector2.down, 10f, Physics2D.AllLayers, 1f));

        Vector2 aboveHead = new Vector2(0f, 5f);
        hit = Physics2D.Raycast(aboveHead, Vector2.down);
        Check.Text("headRay.transform", hit.transform.name);
        Check.That("headRay.distance", hit.distance);
        Check.That("headRay.hasRigidbody", hit.rigidbody != null);
        Check.That("headRay.tooShort", (bool)Physics2D.Raycast(aboveHead, Vector2.down, 1f));
        Check.That("headRay.longDirection.distance", Physics2D.Raycast(aboveHead, Vector2.down * 3f, 10f).distance);

        Vector2 aboveCoinB = new Vector2(3f, 3f);
        Check.That("rayAll.default", Physics2D.RaycastAll(aboveCoinB, Vector2.down).Length);
        Check.That("rayAll.all", Physics2D.RaycastAll(aboveCoinB, Vector2.down, 10f, Physics2D.AllLayers).Length);
        RaycastHit2D[] one = new RaycastHit2D[1];
        Check.That("rayNonAlloc.capped", Physics2D.RaycastNonAlloc(aboveCoinB, Vector2.down, one, 10f, Physics2D.AllLayers));

        Check.That("bad.zeroDirection", (bool)Physics2D.Raycast(aboveHead, Vector2.zero));
        Check.That("bad.nanOrigin", (bool)Physics2D.Raycast(new Vector2(float.NaN, 5f), Vector2.down));
        Check.That("bad.nanDirection", (bool)Physics2D.Raycast(aboveHead, new Vector2(0f, float.NaN)));
        Check.That("bad.nullResults", Physics2D.RaycastNonAlloc(aboveHead, Vector2.down, null));
    }

    void Overlaps()
    {
        Check.Text("point.ground", Name(Physics2D.OverlapPoint(Vector2.zero)));
        Check.Text("point.air", Name(Physics2D.OverlapPoint(new Vector2(0f, 1.5f))));
        Check.Text("point.coin.default", Name(Physics2D.OverlapPoint(new Vector2(2f, 1f))));
        Check.Text("point.coin.all", Name(Physics2D.OverlapPoint(new Vector2(2f, 1f), Physics2D.AllLayers)));

        Vector2 betweenCoins = new Vector2(2.5f, 1f);
        Check.That("circle.coins", Physics2D.OverlapCircleAll(betweenCoins, 1f, Physics2D.AllLayers).Length);
        Check.That("circle.coins.default", Physics2D.OverlapCircleAll(betweenCoins, 1f).Length);
        Check.That("circle.small", (bool)Physics2D.OverlapCircle(betweenCoins, 0.2f, Physics2D.AllLayers));
        Collider2D[] found = new Collider2D[8];
        Check.That("circle.nonAlloc", Physics2D.OverlapCircleNonAlloc(new Vector2(-4f, 1f), 0.6f, found, Physics2D.AllLayers));
        Check.That("area.coins", Physics2D.OverlapAreaAll(new Vector2(1.5f, 0.8f), new Vector2(3.5f, 1.2f), Physics2D.AllLayers).Length);
        Check.Text("area.player", Name(Physics2D.OverlapArea(new Vector2(-1f, 0.6f), new Vector2(1f, 3f))));

        Collider2D ground = GameObject.Find("Ground").GetComponent<Collider2D>();
        Check.That("ground.inside", ground.OverlapPoint(new Vector2(0f, 0.4f)));
        Check.That("ground.outside", ground.OverlapPoint(new Vector2(0f, 0.6f)));
        Check.That("ground.bounds", ground.bounds);
        Check.That("ground.isTrigger", ground.isTrigger);
        Check.That("ground.attachedRigidbody", ground.attachedRigidbody == null);
        Check.That("coin.isTrigger", GameObject.Find("CoinA").GetComponent<Collider2D>().isTrigger);
    }

    void Casts()
    {
        RaycastHit2D hit = Physics2D.CircleCast(new Vector2(-4f, 3f), 0.5f, Vector2.down);
        Check.Text("circleCast.collider", hit.collider.name);
        Check.That("circleCast.distance", hit.distance);
        Check.That("circleCast.point", hit.point);
        Check.That("circleCast.normal", hit.normal);
        Check.That("circleCast.short", (bool)Physics2D.CircleCast(new Vector2(-4f, 3f), 0.5f, Vector2.down, 1.9f));
        hit = Physics2D.BoxCast(new Vector2(0f, 5f), Vector2.one, 0f, Vector2.down);
        Check.Text("boxCast.collider", hit.collider.name);
        Check.That("boxCast.distance", hit.distance);
        Check.That("circleCast.all", Physics2D.CircleCastAll(new Vector2(3f, 3f), 0.1f, Vector2.down, 10f, Physics2D.AllLayers).Length);
    }

    void PushCrate()
    {
        crate = GameObject.Find("Crate").GetComponent<Rigidbody2D>();
        crate.AddForce(new Vector2(2f, 0f), ForceMode2D.Impulse);
        crate.AddTorque(0.5f, ForceMode2D.Impulse);
        Check.That("crate.velocity", crate.velocity);
        Check.That("crate.angularVelocity", crate.angularVelocity);
        Check.That("crate.inertia", crate.inertia);
        Check.That("crate.drag", crate.drag);
        Check.That("crate.angularDrag", crate.angularDrag);
    }

    static string Name(Collider2D collider)
    {
        return collider != null ? collider.name : "none";
    }
}
