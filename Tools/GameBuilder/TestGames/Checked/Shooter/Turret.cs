using System.Collections;
using System.Collections.Generic;
using QueltEngine;

// A turret on a harbour shooting range: buoys float on the "Water" layer, a
// flag on "TransparentFX" stands in the line of fire and a trigger of mist
// hangs before the first buoy. It fires a volley of hitscan shots, then
// bullets from its inactive template, counts what they hit and quits once
// the stray bullet has timed out.
public class Turret : MonoBehaviour
{
    public float range = 100f;
    public float bulletSpeed = 20f;
    public float bulletLifetime = 2f;

    static readonly Vector3[] aims =
    {
        new Vector3(0f, 1.5f, 10f),   // buoy A, dead centre
        new Vector3(0f, 1.9f, 10f),   // buoy A, high
        new Vector3(0f, 2.2f, 10f),   // over buoy A
        new Vector3(6f, 1.5f, 8f),    // buoy B
        new Vector3(6.4f, 1.5f, 8f),  // buoy B, right edge
        new Vector3(-6f, 1f, 8f),     // crate A
        new Vector3(0f, 10f, 10f),    // the sky
        new Vector3(0f, 1.5f, -10f),  // behind the turret
    };

    public Vector3 boatDestination = new Vector3(3f, 1.5f, 14f);

    Transform muzzle;
    Rigidbody boat;
    int step;
    GameObject bulletTemplate;
    int targets;
    readonly Dictionary<string, int> hits = new Dictionary<string, int>();
    static int bulletHits;

    void Start()
    {
        muzzle = transform.Find("Muzzle");
        bulletTemplate = transform.Find("Bullet").gameObject;
        boat = GameObject.Find("Boat").GetComponent<Rigidbody>();
        targets = LayerMask.GetMask("Default", "Water");
        Check.That("mask", targets);
        Volley();
        StartCoroutine(Bullets());
    }

    void Volley()
    {
        for (int i = 0; i < aims.Length; ++i)
        {
            Ray ray = new Ray(muzzle.position, aims[i] - muzzle.position);
            RaycastHit hit;
            string what = "none";
            if (Physics.Raycast(ray, out hit, range, targets, QueryTriggerInteraction.Ignore))
            {
                what = hit.collider.name;
                Check.That("shot" + i + ".distance", hit.distance);
                Check.That("shot" + i + ".point", hit.point);
            }
            Check.Text("shot" + i + ".hit", what);
            int count;
            hits.TryGetValue(what, out count);
            hits[what] = count + 1;
        }
        foreach (string name in new[] { "BuoyA", "BuoyB", "CrateA", "BackWall", "none" })
        {
            int count;
            hits.TryGetValue(name, out count);
            Check.That("hits." + name, count);
        }

        RaycastHit other;
        Ray atA = new Ray(muzzle.position, aims[0] - muzzle.position);
        Physics.Raycast(atA, out other, range, targets, QueryTriggerInteraction.Collide);
        Check.Text("mist.collide", other.collider.name);
        Check.That("mist.collide.distance", other.distance);
        Physics.Raycast(atA, out other, range);
        Check.Text("default.hit", other.collider.name);
        Check.That("default.distance", other.distance);
        Check.That("short.hit", Physics.Raycast(atA, out other, 5f, targets, QueryTriggerInteraction.Ignore));
        Check.That("nanRange.hit", Physics.Raycast(atA, out other, float.NaN, targets));
        Check.That("zeroRay.hit", Physics.Raycast(new Ray(muzzle.position, Vector3.zero), out other, range));
        Check.That("all.throughMist", Physics.RaycastAll(atA, range, targets, QueryTriggerInteraction.Collide).Length);
    }

    // The boat crosses the range: a kinematic body goes where it is moved
    // in the next physics step.
    void FixedUpdate()
    {
        ++step;
        if (step == 1)
        {
            boat.MovePosition(boatDestination);
            Check.That("boat.before", boat.position);
        }
        else if (step == 2)
        {
            Check.That("boat.after", boat.position);
            RaycastHit hit;
            bool struck = Physics.Raycast(muzzle.position, boatDestination - muzzle.position, out hit, range, targets, QueryTriggerInteraction.Ignore);
            Check.Text("boat.shot", struck ? hit.collider.name : "none");
            Check.That("boat.shot.distance", hit.distance);
            Check.That("boat.shot.isTheBoatsBody", hit.rigidbody == boat);
        }
    }

    IEnumerator Bullets()
    {
        Check.That("template.active", bulletTemplate.activeSelf);
        for (int i = 0; i < 3; ++i)
        {
            Fire(aims[3]);
            yield return new WaitForSeconds(0.1f);
        }
        Fire(aims[6]);
        yield return new WaitForSeconds(1f);
        Check.That("bullets.hits", bulletHits);
        Check.That("bullets.alive", Bullet.alive);
        yield return new WaitForSeconds(1.5f);
        Check.That("bullets.alive.later", Bullet.alive);
        Application.Quit();
    }

    void Fire(Vector3 aim)
    {
        Vector3 direction = (aim - muzzle.position).normalized;
        GameObject bullet = Instantiate(bulletTemplate, muzzle.position, Quaternion.LookRotation(direction));
        bullet.SetActive(true);
        bullet.GetComponent<Rigidbody>().velocity = direction * bulletSpeed;
        Destroy(bullet, bulletLifetime);
    }

    public static void BulletHit(Bullet bullet, Collision collision)
    {
        Check.Text("bullet" + bulletHits + ".other", collision.gameObject.name);
        Check.That("bullet" + bulletHits + ".flightSteps", bullet.steps);
        ++bulletHits;
    }
}
