using System.Globalization;
using QueltEngine;

// Spawns enemies and coins from prefabs kept under Resources, as a level
// script does, and logs what it got: the prefab itself, its copies in the
// scene with their children, components and script fields, and the paths
// that name nothing.
public class Spawner : MonoBehaviour
{
    int frames;

    static string V(Vector3 v)
    {
        return v.x.ToString("0.00", CultureInfo.InvariantCulture) + " " +
               v.y.ToString("0.00", CultureInfo.InvariantCulture) + " " +
               v.z.ToString("0.00", CultureInfo.InvariantCulture);
    }

    void Start()
    {
        GameObject grunt = Resources.Load<GameObject>("Enemies/Grunt");
        Object byType = Resources.Load("enemies/grunt", typeof(GameObject));
        Debug.Log("loaded " + (grunt == null ? "null" : grunt.name) + ", by type the same " + (byType == grunt));
        Debug.Log("missing " + (Resources.Load<GameObject>("Enemies/Boss") == null) + ", folder " +
                  (Resources.Load<GameObject>("Enemies") == null));
        Patrol patrol = Resources.Load<Patrol>("Enemies/Grunt");
        Debug.Log("prefab patrol " + (patrol != null && patrol.gameObject == grunt));
        for (int i = 0; i < 3; ++i)
        {
            GameObject enemy = (GameObject)Instantiate(grunt, new Vector3(2f * i, 0f, 5f), Quaternion.identity);
            enemy.name = "Grunt " + i;
            Transform gun = enemy.transform.Find("Gun");
            Transform muzzle = enemy.transform.Find("Gun/Muzzle");
            Debug.Log(enemy.name + " tag " + enemy.tag + " children " + enemy.transform.childCount + " gun at " +
                      V(gun.position) + " muzzle at " + V(muzzle.position) + " range " +
                      gun.GetComponent<Light>().range.ToString("0.0", CultureInfo.InvariantCulture) +
                      " box " + V(enemy.GetComponent<BoxCollider>().size));
        }
        GameObject coin = Instantiate(Resources.Load<GameObject>("Pickups/Coin"));
        Debug.Log("coin " + coin.name + " scale " + V(coin.transform.localScale) + " sphere " +
                  (coin.GetComponent<SphereCollider>() != null));
    }

    void Update()
    {
        if (++frames < 3)
            return;
        Debug.Log("enemies " + GameObject.FindGameObjectsWithTag("Enemy").Length);
        Application.Quit();
    }
}
