using System;
using System.Globalization;
using System.Threading;
using QueltEngine;

public class ShapeChecks : MonoBehaviour
{
    void Start()
    {
        CheckRects();
        CheckBounds();
        CheckRays();
        CheckPlanes();
        CheckLayers();
        CheckCulture();
    }

    void CheckRects()
    {
        Rect panel = new Rect(10f, 20f, 200f, 100f);
        Vector2 mouse = new Vector2(50f, 70f);
        Rect r;

        Check.That("rect.zero", Rect.zero);
        Check.That("rect.ctor", panel);
        Check.That("rect.fromVectors", new Rect(new Vector2(1f, 2f), new Vector2(3f, 4f)));
        Check.That("rect.copy", new Rect(panel));
        Check.That("rect.minMaxRect", Rect.MinMaxRect(-1f, -2f, 3f, 5f));
        Check.That("rect.xMax", panel.xMax);
        Check.That("rect.yMax", panel.yMax);
        Check.That("rect.center", panel.center);
        Check.That("rect.min", panel.min);
        Check.That("rect.max", panel.max);
        Check.That("rect.position", panel.position);
        Check.That("rect.size", panel.size);

        // Each edge set alone keeps the opposite edge in place.
        r = panel; r.xMin = 0f; Check.That("rect.setXMin", r);
        r = panel; r.yMin = 50f; Check.That("rect.setYMin", r);
        r = panel; r.xMax = 100f; Check.That("rect.setXMax", r);
        r = panel; r.yMax = 0f; Check.That("rect.setYMaxBelowMin", r);
        r = panel; r.min = Vector2.zero; Check.That("rect.setMin", r);
        r = panel; r.max = new Vector2(300f, 300f); Check.That("rect.setMax", r);
        r = panel; r.center = Vector2.zero; Check.That("rect.setCenter", r);
        r = panel; r.position = new Vector2(5f, 5f); Check.That("rect.setPosition", r);
        r = panel; r.size = new Vector2(50f, 60f); Check.That("rect.setSize", r);
        r = panel; r.x += 5f; r.width *= 2f; Check.That("rect.moveAndWiden", r);
        r = panel; r.y = -1f; r.height = 0.5f; Check.That("rect.setYAndHeight", r);
        r.Set(1f, 2f, 3f, 4f); Check.That("rect.set", r);

        // The minimum edges are inside, the maximum edges outside.
        Check.That("rect.containsMouse", panel.Contains(mouse));
        Check.That("rect.containsLeftOf", panel.Contains(new Vector2(5f, 70f)));
        Check.That("rect.containsMinCorner", panel.Contains(new Vector2(10f, 20f)));
        Check.That("rect.containsMaxXEdge", panel.Contains(new Vector2(210f, 70f)));
        Check.That("rect.containsMaxYEdge", panel.Contains(new Vector2(50f, 120f)));
        Check.That("rect.containsJustInside", panel.Contains(new Vector2(209.99f, 119.99f)));
        Check.That("rect.containsVector3", panel.Contains(new Vector3(50f, 70f, -99f)));
        Rect flipped = new Rect(210f, 120f, -200f, -100f);
        Check.That("rect.inverseContains", flipped.Contains(mouse));
        Check.That("rect.inverseContainsAllowed", flipped.Contains(new Vector3(50f, 70f, 0f), true));
        Check.That("rect.inverseContainsOutside", flipped.Contains(new Vector3(250f, 70f, 0f), true));
        Check.That("rect.containsAllowInverseUpright", panel.Contains(new Vector3(50f, 70f, 0f), true));
        Check.That("rect.containsAllowInverseFalse", flipped.Contains(new Vector3(50f, 70f, 0f), false));

        Check.That("rect.overlaps", panel.Overlaps(new Rect(200f, 110f, 50f, 50f)));
        Check.That("rect.overlapsInside", panel.Overlaps(new Rect(50f, 50f, 1f, 1f)));
        Check.That("rect.overlapsTouchingX", panel.Overlaps(new Rect(210f, 20f, 50f, 50f)));
        Check.That("rect.overlapsTouchingY", panel.Overlaps(new Rect(10f, -30f, 50f, 50f)));
        Check.That("rect.overlapsApart", panel.Overlaps(new Rect(0f, 200f, 5f, 5f)));
        Check.That("rect.inverseOverlaps", flipped.Overlaps(new Rect(50f, 50f, 1f, 1f)));
        Check.That("rect.inverseOverlapsAllowed", flipped.Overlaps(new Rect(50f, 50f, 1f, 1f), true));
        Check.That("rect.inverseOverlapsTouching", flipped.Overlaps(new Rect(210f, 20f, 50f, 50f), true));
        Check.That("rect.inverseBothOverlap", flipped.Overlaps(new Rect(60f, 60f, -20f, -20f), true));

        Check.That("rect.normalizedToPoint", Rect.NormalizedToPoint(panel, new Vector2(0.25f, 0.5f)));
        Check.That("rect.normalizedToPointClamped", Rect.NormalizedToPoint(panel, new Vector2(2f, -1f)));
        Check.That("rect.pointToNormalized", Rect.PointToNormalized(panel, mouse));
        Check.That("rect.pointToNormalizedClamped", Rect.PointToNormalized(panel, new Vector2(-50f, 500f)));
        Check.That("rect.pointToNormalizedEmpty", Rect.PointToNormalized(new Rect(5f, 5f, 0f, 0f), new Vector2(7f, 7f)));

        Check.That("rect.equal", panel == new Rect(10f, 20f, 200f, 100f));
        Check.That("rect.equalIsExact", panel == new Rect(10f, 20f, 200f, 100.0001f));
        Check.That("rect.notEqual", panel != flipped);
        Check.That("rect.equalsBoxed", panel.Equals((object)new Rect(panel)));
        Check.That("rect.equalsOtherType", panel.Equals((object)new Vector4(10f, 20f, 200f, 100f)));
        Check.That("rect.hashOfEqual", panel.GetHashCode() == new Rect(panel).GetHashCode());
        Check.Text("rect.toString", panel.ToString());
        Check.Text("rect.toStringFormat", new Rect(0.5f, 1.5f, 3f, 4f).ToString("F1"));
    }

    void CheckBounds()
    {
        Bounds box = new Bounds(new Vector3(1f, 2f, 3f), new Vector3(4f, 6f, 8f));
        Bounds b;
        float distance;

        Check.That("bounds.ctor", box);
        Check.That("bounds.center", box.center);
        Check.That("bounds.extents", box.extents);
        Check.That("bounds.size", box.size);
        Check.That("bounds.min", box.min);
        Check.That("bounds.max", box.max);
        Check.That("bounds.default", new Bounds());

        b = box; b.size = new Vector3(2f, 2f, 2f); Check.That("bounds.setSize", b);
        b = box; b.extents = Vector3.one; Check.That("bounds.setExtents", b);
        b = box; b.center = Vector3.zero; Check.That("bounds.setCenter", b);
        b = box; b.min = Vector3.zero; Check.That("bounds.setMin", b);
        b = box; b.max = new Vector3(5f, 5f, 5f); Check.That("bounds.setMax", b);
        b = box; b.SetMinMax(new Vector3(-1f, -2f, -3f), new Vector3(1f, 2f, 3f)); Check.That("bounds.setMinMax", b);

        Check.That("bounds.containsCenter", box.Contains(box.center));
        Check.That("bounds.containsFace", box.Contains(new Vector3(3f, 2f, 3f)));
        Check.That("bounds.containsCorner", box.Contains(box.min));
        Check.That("bounds.containsOutside", box.Contains(new Vector3(3.01f, 2f, 3f)));

        b = box; b.Encapsulate(new Vector3(10f, 0f, 0f)); Check.That("bounds.encapsulatePoint", b);
        b = box; b.Encapsulate(box.center); Check.That("bounds.encapsulateInside", b);
        b = box; b.Encapsulate(new Bounds(new Vector3(-5f, 0f, 0f), Vector3.one)); Check.That("bounds.encapsulateBounds", b);
        b = new Bounds(Vector3.zero, Vector3.zero);
        b.Encapsulate(new Vector3(1f, 2f, 3f));
        b.Encapsulate(new Vector3(-3f, 0f, 1f));
        Check.That("bounds.encapsulateFromZero", b);
        b = box; b.Expand(2f); Check.That("bounds.expand", b);
        b = box; b.Expand(new Vector3(2f, 0f, -2f)); Check.That("bounds.expandVector", b);

        Check.That("bounds.intersects", box.Intersects(new Bounds(new Vector3(3f, 5f, 7f), Vector3.one)));
        Check.That("bounds.intersectsTouching", box.Intersects(new Bounds(new Vector3(4f, 2f, 3f), new Vector3(2f, 2f, 2f))));
        Check.That("bounds.intersectsApart", box.Intersects(new Bounds(new Vector3(10f, 2f, 3f), Vector3.one)));
        Check.That("bounds.intersectsInside", box.Intersects(new Bounds(box.center, Vector3.one)));

        Ray toBox = new Ray(new Vector3(1f, 2f, -10f), Vector3.forward);
        Check.That("bounds.intersectRay", box.IntersectRay(toBox));
        Check.That("bounds.intersectRayHit", box.IntersectRay(toBox, out distance));
        Check.That("bounds.intersectRayDistance", distance);
        Check.That("bounds.intersectRayInside", box.IntersectRay(new Ray(box.center, Vector3.right), out distance));
        Check.That("bounds.intersectRayInsideDistance", distance);
        Check.That("bounds.intersectRayDiagonal", box.IntersectRay(new Ray(new Vector3(-5f, -5f, -5f), Vector3.one), out distance));
        Check.That("bounds.intersectRayDiagonalDistance", distance);
        Check.That("bounds.intersectRayMiss", box.IntersectRay(new Ray(new Vector3(1f, 20f, -10f), Vector3.forward), out distance));
        Check.That("bounds.intersectRayMissDistance", distance);
        Check.That("bounds.intersectRayBehind", box.IntersectRay(new Ray(new Vector3(1f, 2f, -10f), Vector3.back)));

        Check.That("bounds.closestPointInside", box.ClosestPoint(Vector3.zero));
        Check.That("bounds.closestPointOutside", box.ClosestPoint(new Vector3(10f, 2f, -5f)));
        Check.That("bounds.sqrDistance", box.SqrDistance(new Vector3(10f, 2f, -5f)));
        Check.That("bounds.sqrDistanceInside", box.SqrDistance(box.center));

        Check.That("bounds.equal", box == new Bounds(new Vector3(1f, 2f, 3f), new Vector3(4f, 6f, 8.000001f)));
        Check.That("bounds.notEqual", box != new Bounds(box.center, Vector3.one));
        Check.That("bounds.equalsExact", box.Equals(new Bounds(new Vector3(1f, 2f, 3f), new Vector3(4f, 6f, 8.000001f))));
        Check.That("bounds.equalsBoxed", box.Equals((object)new Bounds(box.center, box.size)));
        Check.That("bounds.hashOfEqual", box.GetHashCode() == new Bounds(box.center, box.size).GetHashCode());
        Check.Text("bounds.toString", box.ToString());
        Check.Text("bounds.toStringFormat", new Bounds(new Vector3(0.5f, 0f, 0f), Vector3.one).ToString("F2"));
    }

    void CheckRays()
    {
        Ray aim = new Ray(new Vector3(0f, 1f, 0f), new Vector3(3f, 0f, 4f));
        Ray r;

        Check.That("ray.ctor", aim);
        Check.That("ray.getPoint", aim.GetPoint(10f));
        Check.That("ray.getPointBack", aim.GetPoint(-5f));
        r = aim; r.direction = new Vector3(0f, -2f, 0f); Check.That("ray.setDirection", r);
        r = aim; r.origin = new Vector3(7f, 8f, 9f); Check.That("ray.setOrigin", r);
        r = new Ray(Vector3.one, Vector3.zero); Check.That("ray.zeroDirection", r);
        Check.That("ray.zeroDirectionPoint", r.GetPoint(10f));
        Check.That("ray.tinyDirection", new Ray(Vector3.one, new Vector3(1e-6f, 0f, 0f)));
        Check.That("ray.shortDirection", new Ray(Vector3.one, new Vector3(0f, 0f, 1e-4f)));
        Check.Text("ray.toString", aim.ToString());
        Check.Text("ray.toStringFormat", aim.ToString("F2"));

        Ray2D ray2 = new Ray2D(new Vector2(1f, 1f), new Vector2(0f, 5f));
        Ray2D r2 = ray2;
        Check.That("ray2d.origin", ray2.origin);
        Check.That("ray2d.direction", ray2.direction);
        Check.That("ray2d.getPoint", ray2.GetPoint(2.5f));
        r2.direction = new Vector2(-1f, -1f);
        r2.origin = Vector2.zero;
        Check.That("ray2d.setDirection", r2.direction);
        Check.That("ray2d.setOrigin", r2.origin);
        Check.That("ray2d.setGetPoint", r2.GetPoint(2f));
        Check.That("ray2d.zeroDirection", new Ray2D(Vector2.one, new Vector2(0f, 1e-6f)).direction);
        Check.Text("ray2d.toString", ray2.ToString());
        Check.Text("ray2d.toStringFormat", r2.ToString("F3"));
    }

    void CheckPlanes()
    {
        Plane ground = new Plane(Vector3.up, Vector3.zero);
        Plane raised = new Plane(new Vector3(0f, 2f, 0f), 3f);
        Plane wall = new Plane(new Vector3(1f, 0f, 1f), new Vector3(2f, 0f, 0f));
        Plane floor = new Plane(Vector3.zero, new Vector3(0f, 0f, 1f), new Vector3(1f, 0f, 0f));
        Plane slope = new Plane(new Vector3(1f, 0f, 0f), new Vector3(0f, 1f, 0f), new Vector3(0f, 0f, 1f));
        Plane p;
        float enter;

        Check.That("plane.ground", ground);
        Check.That("plane.normalAndDistance", raised);
        Check.That("plane.normalAndPoint", wall);
        Check.That("plane.threePoints", floor);
        Check.That("plane.threePointsSlanted", slope);
        Check.That("plane.zeroNormal", new Plane(Vector3.zero, 1f));
        p = ground; p.SetNormalAndPosition(Vector3.forward * 2f, new Vector3(0f, 0f, 5f)); Check.That("plane.setNormalAndPosition", p);
        p = ground; p.Set3Points(new Vector3(0f, 0f, 4f), new Vector3(1f, 0f, 4f), new Vector3(0f, 1f, 4f)); Check.That("plane.set3Points", p);
        p = ground; p.normal = new Vector3(0f, 0f, 3f); p.distance = 4f; Check.That("plane.setNormal", p);
        Check.That("plane.flipped", wall.flipped);
        p = raised; p.Flip(); Check.That("plane.flip", p);
        Check.That("plane.translateStatic", Plane.Translate(ground, new Vector3(0f, 2f, 0f)));
        p = wall; p.Translate(new Vector3(1f, -3f, 1f)); Check.That("plane.translate", p);

        Check.That("plane.distanceToPoint", wall.GetDistanceToPoint(new Vector3(5f, 7f, 1f)));
        Check.That("plane.distanceBelow", ground.GetDistanceToPoint(new Vector3(3f, -2f, 1f)));
        Check.That("plane.distanceSlanted", slope.GetDistanceToPoint(Vector3.zero));
        Check.That("plane.getSide", ground.GetSide(Vector3.up));
        Check.That("plane.getSideBelow", ground.GetSide(Vector3.down));
        Check.That("plane.getSideOnPlane", ground.GetSide(new Vector3(5f, 0f, 5f)));
        Check.That("plane.sameSide", ground.SameSide(new Vector3(1f, 1f, 1f), new Vector3(-5f, 3f, 2f)));
        Check.That("plane.sameSideOpposite", ground.SameSide(Vector3.up, Vector3.down));
        Check.That("plane.closestPoint", wall.ClosestPointOnPlane(new Vector3(5f, 7f, 1f)));
        Check.That("plane.closestPointSlanted", slope.ClosestPointOnPlane(Vector3.zero));

        Ray down = new Ray(new Vector3(1f, 10f, 2f), Vector3.down);
        Check.That("plane.raycast", ground.Raycast(down, out enter));
        Check.That("plane.raycastEnter", enter);
        Check.That("plane.raycastPoint", down.GetPoint(enter));
        Ray mouseRay = new Ray(new Vector3(0f, 5f, -5f), new Vector3(0f, -1f, 1f));
        Check.That("plane.raycastAngled", ground.Raycast(mouseRay, out enter));
        Check.That("plane.raycastAngledEnter", enter);
        Check.That("plane.raycastAngledPoint", mouseRay.GetPoint(enter));
        Check.That("plane.raycastFromBelow", ground.Raycast(new Ray(new Vector3(0f, -4f, 0f), Vector3.up), out enter));
        Check.That("plane.raycastFromBelowEnter", enter);
        Check.That("plane.raycastRaised", raised.Raycast(down, out enter));
        Check.That("plane.raycastRaisedEnter", enter);
        Check.That("plane.raycastParallel", ground.Raycast(new Ray(Vector3.up, Vector3.forward), out enter));
        Check.That("plane.raycastParallelEnter", enter);
        Check.That("plane.raycastBehind", ground.Raycast(new Ray(Vector3.up, Vector3.up), out enter));
        Check.That("plane.raycastBehindEnter", enter);
        Check.That("plane.raycastZeroRay", ground.Raycast(new Ray(Vector3.up, Vector3.zero), out enter));
        Check.That("plane.raycastZeroRayEnter", enter);

        Check.Text("plane.toString", wall.ToString());
        Check.Text("plane.toStringFormat", raised.ToString("F2"));
    }

    void CheckLayers()
    {
        for (int layer = 0; layer < 6; ++layer)
            Check.Text("layer.name" + layer, LayerMask.LayerToName(layer));
        Check.That("layer.default", LayerMask.NameToLayer("Default"));
        Check.That("layer.water", LayerMask.NameToLayer("Water"));
        Check.That("layer.ignoreRaycast", LayerMask.NameToLayer("Ignore Raycast"));
        Check.That("layer.unknown", LayerMask.NameToLayer("Nope"));
        Check.That("layer.caseMatters", LayerMask.NameToLayer("water"));

        Check.That("layer.getMask", LayerMask.GetMask("Default", "Nope"));
        Check.That("layer.getMaskTwo", LayerMask.GetMask("Water", "UI"));
        Check.That("layer.getMaskNone", LayerMask.GetMask());
        Check.That("layer.getMaskNullName", LayerMask.GetMask("Water", null));
        Check.Text("layer.getMaskNull", ArgumentFault(() => LayerMask.GetMask(null)));

        LayerMask mask = LayerMask.GetMask("Ignore Raycast", "UI");
        int bits = mask;
        Check.That("layer.value", mask.value);
        Check.That("layer.toInt", bits);
        Check.That("layer.skipsWater", (mask & (1 << LayerMask.NameToLayer("Water"))) == 0);
        Check.That("layer.hasUI", (mask & (1 << LayerMask.NameToLayer("UI"))) != 0);
        mask.value = ~0;
        Check.That("layer.everything", (int)mask);
        LayerMask water = 1 << LayerMask.NameToLayer("Water");
        Check.That("layer.fromInt", water.value);
    }

    // The message of an argument exception runs over two lines: the type and
    // the parameter's name say it on one.
    static string ArgumentFault(Action action)
    {
        try
        {
            action();
            return "no exception";
        }
        catch (ArgumentException e)
        {
            return e.GetType().Name + " " + e.ParamName;
        }
    }

    // A decimal comma in the player's culture must not reach the text.
    void CheckCulture()
    {
        CultureInfo culture = Thread.CurrentThread.CurrentCulture;
        Thread.CurrentThread.CurrentCulture = new CultureInfo("de-DE");
        Check.Text("rect.toStringGerman", new Rect(0.5f, 1.5f, 3f, 4f).ToString());
        Check.Text("bounds.toStringGerman", new Bounds(new Vector3(0.5f, 0f, 0f), Vector3.one).ToString());
        Check.Text("ray.toStringGerman", new Ray(new Vector3(0.5f, 0f, 0f), Vector3.up).ToString());
        Check.Text("ray2d.toStringGerman", new Ray2D(new Vector2(0.5f, 0f), Vector2.up).ToString("F2"));
        Check.Text("plane.toStringGerman", new Plane(Vector3.up, 1.5f).ToString());
        Check.Text("plane.toStringFormatGerman", new Plane(Vector3.up, 1.5f).ToString("F2"));
        Thread.CurrentThread.CurrentCulture = culture;
    }
}
