using System;
using QueltEngine;

// Reads and sets the colliders' materials at start, gives one falling ball a
// rubber material made by script, logs which ball bounces, then quits.
public class MaterialLogger : MonoBehaviour
{
    Rigidbody bouncy;
    Rigidbody dull;
    float bouncyRise;
    float dullRise;

    static string F(float value)
    {
        return value.ToString("0.00");
    }

    void Start()
    {
        Collider slab = GameObject.Find("Slab").GetComponent<BoxCollider>();
        PhysicMaterial ice = slab.sharedMaterial;
        Debug.Log("shared " + ice.name + " " + F(ice.dynamicFriction) + " " + F(ice.staticFriction) + " " +
                  F(ice.bounciness) + " " + ice.frictionCombine + " " + ice.bounceCombine);

        PhysicMaterial own = slab.material;
        Debug.Log("instance " + own.name + " " + (own == slab.material) + " " + (slab.sharedMaterial == own) + " " +
                  (own != ice) + " " + F(own.dynamicFriction) + " " + own.frictionCombine);

        Collider plain = GameObject.Find("Plain").GetComponent<BoxCollider>();
        Debug.Log("plain " + (plain.sharedMaterial == null) + " " + plain.material.name);
        plain.sharedMaterial = ice;
        Debug.Log("assigned " + plain.sharedMaterial.name);
        plain.sharedMaterial = null;
        Debug.Log("cleared " + (plain.sharedMaterial == null));

        PhysicMaterial rubber = new PhysicMaterial("Rubber");
        Debug.Log("created " + rubber.name + " " + F(rubber.dynamicFriction) + " " + F(rubber.staticFriction) + " " +
                  F(rubber.bounciness) + " " + rubber.frictionCombine + " " + rubber.bounceCombine);
        rubber.dynamicFriction2 = 5;
        rubber.staticFriction2 = 5;
        rubber.bounciness = 1;
        rubber.bounceCombine = PhysicMaterialCombine.Maximum;
        rubber.frictionCombine = PhysicMaterialCombine.Multiply;
        Debug.Log("set " + F(rubber.bounciness) + " " + rubber.bounceCombine + " " + rubber.frictionCombine + " " +
                  rubber.dynamicFriction2 + " " + rubber.staticFriction2);
        Debug.Log("unnamed " + new PhysicMaterial().name.Length);

        bouncy = GameObject.Find("Bouncy").GetComponent<Rigidbody>();
        dull = GameObject.Find("Dull").GetComponent<Rigidbody>();
        bouncy.GetComponent<SphereCollider>().sharedMaterial = rubber;

        PhysicMaterial gone = new PhysicMaterial("Gone");
        DestroyImmediate(gone);
        try
        {
            Debug.Log("destroyed " + gone.bounciness);
        }
        catch (NullReferenceException)
        {
            Debug.Log("destroyed raises");
        }
    }

    void FixedUpdate()
    {
        bouncyRise = Math.Max(bouncyRise, bouncy.velocity.y);
        dullRise = Math.Max(dullRise, dull.velocity.y);
        if (Time.time > 1.2f)
        {
            Debug.Log("bounce " + (bouncyRise > 2.0f) + " " + (dullRise > 2.0f));
            Application.Quit();
        }
    }
}
