// Scripts that drive the 2D joints, effectors, materials and the collider
// settings through their script API; each reports what it read back.
using System;
using System.Globalization;
using QueltEngine;

namespace ScriptingTests
{
    public static class Joints2DScripts
    {
        static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

        static string Raised(Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name;
            }
        }

        public static string Joints(TargetJoint2D target, Rigidbody2D body, HingeJoint2D hinge, HingeJoint2D destroyed)
        {
            target.connectedBody = body;
            JointMotor2D motor = new JointMotor2D();
            motor.motorSpeed = 90f;
            motor.maxMotorTorque = -5f;
            hinge.motor = motor;
            JointAngleLimits2D limits = new JointAngleLimits2D();
            limits.min = 30f;
            limits.max = -30f;
            hinge.limits = limits;
            hinge.breakTorque = float.NaN;
            hinge.anchor = new Vector2(0.5f, float.PositiveInfinity);
            return (target.connectedBody == null) + " " + F(hinge.motor.motorSpeed) + " " +
                   F(hinge.motor.maxMotorTorque) + " " + hinge.useMotor + " " + F(hinge.limits.min) + " " +
                   F(hinge.limits.max) + " " + hinge.useLimits + " " + float.IsPositiveInfinity(hinge.breakTorque) +
                   " " + F(hinge.anchor.x) + " " + F(hinge.GetReactionForce(0.00005f).x) + " " +
                   Raised(() =>
                          { float f = destroyed.breakForce; });
        }

        public static string Effectors(PointEffector2D point, SurfaceEffector2D belt)
        {
            point.forceMode = (EffectorForceMode2D)7;
            point.drag = 3f;
            point.drag = float.NaN;
            point.colliderMask = -1;
            belt.forceScale = 2f;
            return (int)point.forceMode + " " + F(point.drag) + " " + point.colliderMask + " " +
                   point.requiresCollider + " " + point.designedForTrigger + " " + belt.designedForTrigger + " " +
                   F(belt.forceScale);
        }

        public static string Colliders(BoxCollider2D box, CircleCollider2D circle)
        {
            box.size = new Vector2(2f, 3f);
            box.offset = new Vector2(1f, 0f);
            circle.radius = 0.25f;
            box.isTrigger = true;
            PhysicsMaterial2D ice = new PhysicsMaterial2D("Ice");
            ice.friction = 200000f;
            ice.bounciness = 0.5f;
            box.sharedMaterial = ice;
            Bounds b = box.bounds;
            return F(box.size.y) + " " + F(box.offset.x) + " " + F(circle.radius) + " " + box.isTrigger + " " +
                   (box.sharedMaterial == ice) + " " + F(box.sharedMaterial.friction) + " " + F(b.center.x) + " " +
                   F(b.extents.y) + " " + box.IsTouching(null) + " " + box.IsTouchingLayers(-1);
        }
    }
}
