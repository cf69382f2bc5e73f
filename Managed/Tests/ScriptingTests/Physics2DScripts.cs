// Scripts that drive the 2D queries and collider shapes through their script
// API; each reports what it read back as one text.
using System;
using System.Globalization;
using QueltEngine;

namespace ScriptingTests
{
    public static class Physics2DScripts
    {
        static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }
        // The engine's names need the core calls; the test passes its colliders.
        static Collider2D[] s_Known = new Collider2D[0];
        static string Name(Collider2D c)
        {
            if (ReferenceEquals(c, null))
                return "null";
            for (int i = 0; i < s_Known.Length; ++i)
                if (ReferenceEquals(c, s_Known[i]))
                    return "Box" + i;
            return "other";
        }

        static string Raised(Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        public static string PathErrors(PolygonCollider2D polygon, PolygonCollider2D destroyed)
        {
            return Raised(() => polygon.GetPath(-1)) + "|" + Raised(() => polygon.GetPath(polygon.pathCount)) + "|" +
                   Raised(() => destroyed.SetPath(-1, new Vector2[0])) + "|" +
                   Raised(() => destroyed.SetPath(0, new Vector2[0]));
        }

        public static string Paths(PolygonCollider2D polygon)
        {
            polygon.SetPath(0, new Vector2[] { new Vector2(0f, 0f), new Vector2(1f, 0f), new Vector2(1f, 1f) });
            Vector2[] path = polygon.GetPath(0);
            return polygon.pathCount + " " + path.Length + " " + F(path[1].x) + " " + polygon.shapeCount + " " +
                   polygon.errorState;
        }

        public static void Primitive(PolygonCollider2D polygon, int sides, float scaleX)
        {
            polygon.CreatePrimitive(sides, new Vector2(scaleX, 1f));
        }

        public static void EdgePoints(EdgeCollider2D edge, int count)
        {
            edge.points = count < 0 ? null : new Vector2[count];
        }

        // The hits the casts write stay valid through collections, and what
        // they do not write is left alone.
        public static string Casts(Collider2D box0, Collider2D box1, Collider2D box2)
        {
            s_Known = new Collider2D[] { box0, box1, box2 };
            RaycastHit2D[] results = new RaycastHit2D[2];
            int written = Physics2D.RaycastNonAlloc(new Vector2(0f, 0f), new Vector2(1f, 0f), results, 100f);
            GC.Collect();
            GC.WaitForPendingFinalizers();
            RaycastHit2D single = Physics2D.Raycast(new Vector2(0f, 0f), new Vector2(1f, 0f), 100f);
            GC.Collect();
            RaycastHit2D missed = Physics2D.Raycast(new Vector2(0f, 0f), new Vector2(-1f, 0f), 100f);
            RaycastHit2D[] all = Physics2D.RaycastAll(new Vector2(0f, 0f), new Vector2(1f, 0f), 100f);
            RaycastHit2D[] none = Physics2D.RaycastAll(new Vector2(0f, 0f), new Vector2(0f, 1f), 100f);
            GC.Collect();
            Collider2D[] overlaps = new Collider2D[3];
            int found = Physics2D.OverlapCircleNonAlloc(new Vector2(2f, 0f), 0.1f, overlaps);
            return written + " " + Name(results[0].collider) + " " + Name(results[1].collider) + " " +
                   F(results[0].distance) + " | " + Name(single.collider) + " " + F(single.fraction) + " " +
                   (missed ? "hit" : "miss") + " " + F(missed.distance) + " | " + all.Length + " " +
                   Name(all[all.Length - 1].collider) + " " + none.Length + " | " + found + " " + Name(overlaps[0]) +
                   " " + Name(overlaps[1]) + " | " +
                   Physics2D.RaycastNonAlloc(new Vector2(0f, 0f), new Vector2(1f, 0f), null) + " " +
                   Physics2D.OverlapPointAll(new Vector2(2f, 0f)).Length;
        }

        public static string Body(Rigidbody2D body)
        {
            body.gravityScale = 0f;
            body.mass = 2000000f;
            body.velocity = new Vector2(2f, 0f);
            body.angularVelocity = 90f;
            string motion = F(body.velocity.x) + " " + F(body.angularVelocity);
            body.freezeRotation = true;
            int constraints = (int)body.constraints;
            body.freezeRotation = false;
            body.position = new Vector2(1f, 2f);
            body.rotation = 90f;
            Vector2 p = body.GetRelativePoint(new Vector2(1f, 0f));
            body.Sleep();
            bool slept = body.IsSleeping() && !body.IsAwake();
            body.WakeUp();
            body.interpolation = RigidbodyInterpolation2D.Extrapolate;
            // Sleeping stops the body.
            return F(body.mass) + " " + motion + " " + F(body.velocity.x) + " " + constraints + " " + body.fixedAngle +
                   " " + F((float)Math.Round(p.x, 3)) + " " + F((float)Math.Round(p.y, 3)) + " " + slept + " " +
                   body.IsAwake() + " " + (int)body.interpolation + " " + body.simulated;
        }

        public static string Settings()
        {
            Physics2D.velocityIterations = 0;
            Physics2D.minPenetrationForPenalty = 5f;
            return Physics2D.velocityIterations + " " + F(Physics2D.minPenetrationForPenalty) + " " +
                   Physics2D.GetIgnoreLayerCollision(3, 40);
        }
    }
}
