using System;
using System.Collections.Generic;
using QueltEngine;

// Lays "Hello World" out in the built-in font at 32 through a TextGenerator
// and logs every character's place next to the font's own advance, the
// lines, a best-fit size and what the generator does when misused; then
// quits. A TextMesh added at run time shows its properties and bounds.
public class TextGeneratorLogger : MonoBehaviour
{
    const string kText = "Hello World";

    void Start()
    {
        Font font = (Font)Resources.GetBuiltinResource(typeof(Font), "Arial.ttf");
        TextGenerationSettings settings = new TextGenerationSettings();
        settings.font = font;
        settings.color = new Color(1, 1, 1, 1);
        settings.fontSize = 32;
        settings.lineSpacing = 1;
        settings.scaleFactor = 1;
        settings.textAnchor = TextAnchor.UpperLeft;
        settings.generationExtents = new Vector2(1000, 200);
        settings.pivot = new Vector2(0, 1);
        settings.horizontalOverflow = HorizontalWrapMode.Overflow;

        TextGenerator generator = new TextGenerator();
        bool populated = generator.Populate(kText, settings);
        Debug.Log("populated " + populated + " vertices " + generator.vertexCount + " characters " +
                  generator.characterCount + " lines " + generator.lineCount + " size " +
                  generator.fontSizeUsedForBestFit);
        font.RequestCharactersInTexture(kText, 32);
        IList<UICharInfo> characters = generator.characters;
        for (int i = 0; i < kText.Length; ++i)
        {
            CharacterInfo info;
            font.GetCharacterInfo(kText[i], out info, 32);
            Debug.Log("char " + i + " " + characters[i].cursorPos.x + " " + characters[i].cursorPos.y + " " +
                      characters[i].charWidth + " advance " + info.advance);
        }
        Debug.Log("end " + characters[kText.Length].cursorPos.x);
        foreach (UILineInfo line in generator.lines)
            Debug.Log("line " + line.startCharIdx + " " + line.height + " " + line.topY);
        List<UIVertex> vertices = new List<UIVertex>();
        generator.GetVertices(vertices);
        generator.GetVertices(vertices);
        Debug.Log("list " + vertices.Count + " array " + generator.GetVerticesArray().Length);
        Debug.Log("preferred width " + generator.GetPreferredWidth(kText, settings));

        settings.resizeTextForBestFit = true;
        settings.resizeTextMinSize = 10;
        settings.resizeTextMaxSize = 60;
        settings.generationExtents = new Vector2(1000, 40);
        settings.horizontalOverflow = HorizontalWrapMode.Wrap;
        generator.Populate(kText, settings);
        Debug.Log("bestfit " + generator.fontSizeUsedForBestFit + " line " + generator.lines[0].height);

        settings.font = null;
        Debug.Log("no font " + generator.Populate(kText, settings) + " " + generator.vertexCount + " " +
                  generator.GetLinesArray().Length);
        try
        {
            generator.GetLines(null);
        }
        catch (ArgumentException e)
        {
            Debug.Log("null list " + e.Message);
        }
        generator.Dispose();
        try
        {
            Debug.Log("disposed count " + generator.vertexCount);
        }
        catch (NullReferenceException e)
        {
            Debug.Log("disposed " + e.Message);
        }

        TextMesh mesh = (TextMesh)gameObject.AddComponent(typeof(TextMesh));
        mesh.text = "Hi";
        mesh.anchor = TextAnchor.MiddleCenter;
        mesh.alignment = TextAlignment.Center;
        mesh.color = new Color(1, 0, 0, 1);
        Bounds bounds = GetComponent<Renderer>().bounds;
        Debug.Log("textmesh " + mesh.text + " " + mesh.anchor + " " + mesh.alignment + " " + mesh.characterSize +
                  " " + mesh.richText + " " + (mesh.font == font) + " " + mesh.color.r + " " + mesh.color.g);
        Debug.Log("textmesh centre " + (int)Math.Round(bounds.center.x * 1000) + " " + (int)Math.Round(bounds.center.y * 1000) +
                  " size " + (bounds.extents.x > 0) + " " + (bounds.extents.y > 0));

        GameObject label = new GameObject("Label");
        GUIText gui = (GUIText)label.AddComponent(typeof(GUIText));
        gui.text = "Score";
        gui.pixelOffset = new Vector2(10, -5);
        gui.anchor = TextAnchor.LowerRight;
        gui.color = new Color(0, 1, 0, 1);
        Material first = gui.material;
        Debug.Log("guitext " + gui.text + " " + gui.pixelOffset.x + " " + gui.pixelOffset.y + " " + gui.anchor + " " +
                  gui.color.g + " " + (gui.font == font) + " " + (first != null) + " " + (gui.material == first));

        TextMesh sign = null;
        foreach (TextMesh t in QueltEngine.Object.FindObjectsOfType<TextMesh>())
            if (t.text == "Sign")
                sign = t;
        Bounds signBounds = sign.GetComponent<Renderer>().bounds;
        Debug.Log("described textmesh " + sign.text + " " + sign.anchor + " " + sign.characterSize + " " +
                  (int)Math.Round(signBounds.center.x * 1000) + " " + (int)Math.Round(signBounds.center.y * 1000) +
                  " " + (signBounds.extents.x > 0));
        GUIText title = null;
        foreach (GUIText t in QueltEngine.Object.FindObjectsOfType<GUIText>())
            if (t.text == "Title")
                title = t;
        Debug.Log("described guitext " + title.text + " " + title.pixelOffset.x + " " + title.pixelOffset.y);

        QueltEngine.Object.DestroyImmediate(gui);
        try
        {
            Debug.Log("destroyed guitext " + gui.text);
        }
        catch (NullReferenceException)
        {
            Debug.Log("destroyed guitext raises");
        }
        QueltEngine.Object.DestroyImmediate(mesh);
        try
        {
            mesh.anchor = TextAnchor.UpperLeft;
            Debug.Log("destroyed textmesh set");
        }
        catch (NullReferenceException)
        {
            Debug.Log("destroyed textmesh raises");
        }
        Application.Quit();
    }
}
