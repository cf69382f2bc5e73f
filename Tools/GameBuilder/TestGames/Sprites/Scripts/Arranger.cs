using System.Globalization;
using QueltEngine;

namespace Sprites
{
    // Makes the third sprite from the card's texture (its top right
    // quarter), mirrors and tints it on its own renderer, and logs what the
    // three sprites hold ("Sprites ..." lines) once the first frame comes.
    // On the null device (batch mode) it quits at its third Update; in a
    // window it keeps showing them until the player is closed (at most a
    // minute).
    public class Arranger : MonoBehaviour
    {
        const int kNullDevice = 4;
        int updates;

        static string F(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        static string Mesh(Sprite s)
        {
            string text = s.vertices.Length + " vertices " + s.triangles.Length / 3 + " triangles";
            return text;
        }

        // "Sprites mesh <name> x y x y ... ; i j k ..." in units about the
        // pivot, for the test's own drawing of them.
        static void LogMesh(string name, Sprite s)
        {
            string text = "Sprites mesh " + name;
            foreach (Vector2 v in s.vertices)
                text += " " + F(v.x) + " " + F(v.y);
            text += " ;";
            foreach (ushort i in s.triangles)
                text += " " + i;
            Debug.Log(text);
        }

        void Start()
        {
            SpriteRenderer card = GameObject.Find("Card").GetComponent<SpriteRenderer>();
            SpriteRenderer disc = GameObject.Find("Disc").GetComponent<SpriteRenderer>();
            Texture2D sheet = card.sprite.texture;
            Sprite sunny = Sprite.Create(sheet, new Rect(32, 32, 32, 32), new Vector2(0.5f, 0.5f), 32);
            SpriteRenderer own = GetComponent<SpriteRenderer>();
            own.sprite = sunny;
            own.flipX = true;
            own.color = new Color(1.0f, 0.6f, 0.6f, 1.0f);
            Debug.Log("Sprites card " + Mesh(card.sprite) + ", disc " + Mesh(disc.sprite) + ", sunny " + Mesh(sunny) +
                      " flipped " + own.flipX + " green " + F(own.color.g) + " texture " + sheet.width + "x" +
                      sheet.height);
            // A renderer added by a script starts with the built-in sprite
            // material.
            SpriteRenderer added = (SpriteRenderer)new GameObject("Added").AddComponent(typeof(SpriteRenderer));
            Material material = added.sharedMaterial;
            Debug.Log("Sprites default material " + (material != null ? material.name : "none"));
            LogMesh("disc", disc.sprite);
            LogMesh("sunny", sunny);
        }

        void Update()
        {
            ++updates;
            if (updates == 2)
                Debug.Log("Sprites drawn");
            if ((updates == 3 && SystemInfo.graphicsDeviceType == kNullDevice) || Time.realtimeSinceStartup > 60)
                Application.Quit();
        }
    }
}
