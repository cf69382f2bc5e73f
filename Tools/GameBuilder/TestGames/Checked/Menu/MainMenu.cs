using System;
using QueltEngine;

// A main menu drawn in OnGUI: a laid-out column of buttons, a volume slider,
// a fullscreen toggle and a name field in an area in the middle of the
// screen, and a box of extras at fixed rects on the left. The second repaint
// logs the rect the layout gave each control; later repaints press, drag
// and type on the extras with events of their own, one step a pass; then
// the game quits.
public class MainMenu : MonoBehaviour
{
    const float MenuWidth = 300, MenuHeight = 400;

    float volume = 0.8f;
    bool fullscreen = true;
    string playerName = "Commander Shepard";
    bool sound;
    float music;
    string hero = "Hero";
    int difficulty;

    GUIStyle titleStyle;
    int layouts, repaints;
    bool done;

    static readonly Rect CreditsRect = new Rect(20, 40, 120, 30);
    static readonly Rect SoundRect = new Rect(20, 80, 120, 20);
    static readonly Rect MusicRect = new Rect(10, 130, 140, 12);
    static readonly Rect HeroRect = new Rect(10, 150, 140, 25);
    static readonly Rect DifficultyRect = new Rect(10, 185, 140, 24);

    void Start()
    {
        Check.Throws("outside.layoutButton", () => GUILayout.Button("Play"));
        Check.Throws("outside.button", () => GUI.Button(CreditsRect, "Credits"));
        Check.Throws("outside.beginArea", () => GUILayout.BeginArea(new Rect(0, 0, 10, 10)));

        GUIContent nullText = new GUIContent((string)null);
        Check.Text("content.nullText", nullText.text);
        GUIContent withTip = new GUIContent("Play", "Start a new game");
        GUIContent copy = new GUIContent(withTip);
        withTip.text = "Changed";
        Check.Text("content.copy.text", copy.text);
        Check.Text("content.copy.tooltip", copy.tooltip);
        Check.That("content.image.none", new GUIContent("Play").image == null);
        Check.Text("content.none.text", GUIContent.none.text);
        try
        {
            new GUIContent((GUIContent)null);
            Check.Text("content.copyOfNull", "no exception");
        }
        catch (ArgumentNullException e)
        {
            Check.Text("content.copyOfNull", e.GetType().Name + " " + e.ParamName);
        }
    }

    void Update()
    {
        // Quits once the steps are done, or on its own so that a player
        // that never runs the GUI cannot hang the test.
        if (done || Time.realtimeSinceStartup > 10f)
            Application.Quit();
    }

    void OnGUI()
    {
        EventType type = Event.current.type;
        if (type == EventType.Layout)
            ++layouts;
        if (type == EventType.Repaint)
            ++repaints;
        if (titleStyle == null)
            titleStyle = new GUIStyle(GUI.skin.label) { fontSize = 20, alignment = TextAnchor.MiddleCenter };

        bool log = type == EventType.Repaint && repaints == 2;
        if (log)
            CheckSkinAndStyles();
        DrawMenu(log);
        DrawExtras(type == EventType.Repaint ? repaints : 0);
    }

    void CheckSkinAndStyles()
    {
        Check.That("screen.width", Screen.width);
        Check.That("screen.height", Screen.height);

        GUISkin skin = GUI.skin;
        Check.That("skin.button.Play", skin.button.CalcSize(new GUIContent("Play")));
        Check.That("skin.label.lineHeight", skin.label.lineHeight);
        Check.That("skin.slider.fixedHeight", skin.horizontalSlider.fixedHeight);
        Check.That("skin.thumb.fixedWidth", skin.horizontalSliderThumb.fixedWidth);
        Check.That("skin.findStyle", skin.FindStyle("BUTTON") == skin.button);

        Check.Text("title.name", titleStyle.name);
        Check.That("title.fontSize", titleStyle.fontSize);
        Check.Text("title.alignment", titleStyle.alignment.ToString());
        Check.That("title.wordWrap", titleStyle.wordWrap);
        Check.That("title.marginLeft", titleStyle.margin.left);
        Check.That("title.lineHeight", titleStyle.lineHeight);
        Check.That("title.size", titleStyle.CalcSize(new GUIContent("Main Menu")));
        Check.That("title.height", titleStyle.CalcHeight(new GUIContent("Main Menu"), MenuWidth));
        Check.That("title.copyKeepsLabel", GUI.skin.label.fontSize);

        GUIStyle plain = new GUIStyle();
        Check.That("plain.Play", plain.CalcSize(new GUIContent("Play")));
        Check.That("plain.stretchWidth", plain.stretchWidth);
        GUIStyle byName = "toggle";
        Check.That("style.byName", byName == skin.toggle);
        GUIStyle missing = "NoSuchStyle";
        Check.That("style.missingIsNone", missing == GUIStyle.none);

        // Bad input: a null style is refused before anything is laid out.
        Check.Text("style.null.button", ParamOf(() => GUI.Button(CreditsRect, "Credits", (GUIStyle)null)));
        Check.Text("style.null.layoutLabel", ParamOf(() => GUILayout.Label("Main Menu", (GUIStyle)null)));
        Check.Throws("content.null.label", () => GUI.Label(new Rect(0, 0, 10, 10), (GUIContent)null));
        Check.Throws("content.nullText.label", () => GUI.Label(new Rect(0, 0, 10, 10), new GUIContent((string)null)));
    }

    static string ParamOf(Action action)
    {
        try
        {
            action();
            return "no exception";
        }
        catch (ArgumentNullException e)
        {
            return e.GetType().Name + " " + e.ParamName;
        }
    }

    void DrawMenu(bool log)
    {
        GUILayout.BeginArea(new Rect((Screen.width - MenuWidth) / 2, 40, MenuWidth, MenuHeight));
        if (log)
            Check.That("menu.areaOrigin", GUIUtility.GUIToScreenPoint(Vector2.zero));
        if (Event.current.type == EventType.Layout && layouts == 2)
            Check.That("menu.layoutPassRect", GUILayoutUtility.GetLastRect());

        GUILayout.Label("Main Menu", titleStyle);
        Note(log, "title");
        GUILayout.Space(10);
        if (log)
        {
            Rect space = GUILayoutUtility.GetLastRect();
            Check.That("menu.space.y", space.y);
            Check.That("menu.space.height", space.height);
        }

        GUILayout.BeginHorizontal();
        GUILayout.FlexibleSpace();
        GUILayout.BeginVertical();
        bool play = GUILayout.Button("Play", GUILayout.Width(120), GUILayout.Height(30));
        Note(log, "play");
        bool options = GUILayout.Button("Options", GUILayout.Width(120), GUILayout.Height(30));
        Note(log, "options");
        bool quit = GUILayout.Button("Quit", GUILayout.Width(120), GUILayout.Height(30));
        Note(log, "quit");
        GUILayout.EndVertical();
        Note(log, "column");
        GUILayout.FlexibleSpace();
        GUILayout.EndHorizontal();
        Note(log, "row");

        GUILayout.Space(10);
        volume = GUILayout.HorizontalSlider(volume, 0, 1);
        Note(log, "volume");
        fullscreen = GUILayout.Toggle(fullscreen, "Fullscreen");
        Note(log, "fullscreen");
        playerName = GUILayout.TextField(playerName, 12);
        Note(log, "name");
        GUILayout.FlexibleSpace();
        if (log)
        {
            Rect flexible = GUILayoutUtility.GetLastRect();
            Check.That("menu.flexible.y", flexible.y);
            Check.That("menu.flexible.height", flexible.height);
        }

        GUILayout.BeginHorizontal();
        bool back = GUILayout.Button("Back");
        Note(log, "back");
        bool reset = GUILayout.Button("Reset");
        Note(log, "reset");
        GUILayout.EndHorizontal();
        Note(log, "bottomRow");

        // Bad input, once: an End without its Begin is logged and ignored,
        // and the repaint after it still finds every rect where it was.
        if (Event.current.type == EventType.Layout && layouts == 2)
            GUILayout.EndHorizontal();
        GUILayout.EndArea();

        if (log)
        {
            Check.That("menu.play.clicked", play);
            Check.That("menu.options.clicked", options);
            Check.That("menu.quit.clicked", quit);
            Check.That("menu.back.clicked", back);
            Check.That("menu.reset.clicked", reset);
            Check.That("menu.volume.value", volume);
            Check.That("menu.fullscreen.value", fullscreen);
            Check.Text("menu.name.value", playerName);
        }
    }

    static void Note(bool log, string name)
    {
        if (log)
            Check.That("menu." + name, GUILayoutUtility.GetLastRect());
    }

    // The extras, with the step of the player's input this repaint plays:
    // each control is drawn once a pass, with the player's event at its step.
    void DrawExtras(int step)
    {
        GUI.Box(new Rect(10, 10, 140, 110), "Extras");

        Vector2 onCredits = Middle(CreditsRect);
        Event press = step == 3 ? Mouse(EventType.MouseDown, onCredits) : step == 4 ? Mouse(EventType.MouseUp, onCredits) : null;
        bool credits = Send(press, () => GUI.Button(CreditsRect, "Credits"));
        if (step == 3)
        {
            Check.That("credits.down.clicked", credits);
            Check.That("credits.down.hot", GUIUtility.hotControl != 0);
        }
        if (step == 4)
        {
            Check.That("credits.up.clicked", credits);
            Check.That("credits.up.changed", GUI.changed);
            Check.That("credits.up.hot", GUIUtility.hotControl != 0);
        }

        Vector2 onSound = Middle(SoundRect);
        Event click = step == 5 ? Mouse(EventType.MouseDown, onSound) : step == 6 ? Mouse(EventType.MouseUp, onSound) : null;
        sound = Send(click, () => GUI.Toggle(SoundRect, sound, "Sound"));
        if (step == 5)
            Check.That("sound.down", sound);
        if (step == 6)
            Check.That("sound.up", sound);

        // A press on the track left of the thumb's middle, then a drag.
        Vector2 onTrack = new Vector2(45, 136), dragTo = new Vector2(75, 136);
        Event slide = step == 7 ? Mouse(EventType.MouseDown, onTrack)
                    : step == 8 ? Mouse(EventType.MouseDrag, dragTo)
                    : step == 9 ? Mouse(EventType.MouseUp, dragTo) : null;
        music = Send(slide, () => GUI.HorizontalSlider(MusicRect, music, 0, 10));
        if (step == 7)
            Check.That("music.jump", music);
        if (step == 8)
            Check.That("music.drag", music);
        if (step == 9)
        {
            Check.That("music.released", music);
            Check.That("music.hot", GUIUtility.hotControl != 0);
        }

        if (step == 10)
            GUI.FocusControl("hero");
        Event typing = step == 11 ? Key('!', KeyCode.None) : step == 12 ? Key('\0', KeyCode.Backspace) : null;
        GUI.SetNextControlName("hero");
        hero = Send(typing, () => GUI.TextField(HeroRect, hero, 8));
        if (step == 10)
            Check.Text("hero.focused", GUI.GetNameOfFocusedControl());
        if (step == 11)
        {
            Check.Text("hero.typed", hero);
            Check.That("hero.changed", GUI.changed);
        }
        if (step == 12)
            Check.Text("hero.erased", hero);

        string[] levels = { "Easy", "Hard" };
        Vector2 onHard = new Vector2(110, 197);
        Event pick = step == 13 ? Mouse(EventType.MouseDown, onHard) : step == 14 ? Mouse(EventType.MouseUp, onHard) : null;
        difficulty = Send(pick, () => GUI.Toolbar(DifficultyRect, difficulty, levels));
        if (step == 13)
            Check.That("difficulty.down", difficulty);
        if (step == 14)
        {
            Check.That("difficulty.up", difficulty);
            done = true;
        }
    }

    static Vector2 Middle(Rect r) { return new Vector2(r.x + r.width / 2, r.y + r.height / 2); }

    static Event Mouse(EventType type, Vector2 at)
    {
        return new Event(Event.current) { type = type, mousePosition = at, button = 0, clickCount = 1 };
    }

    static Event Key(char character, KeyCode key)
    {
        return new Event(Event.current) { type = EventType.KeyDown, character = character, keyCode = key };
    }

    // The control gets the player's event, when there is one, in place of
    // the pass's own.
    static T Send<T>(Event input, Func<T> control)
    {
        if (input == null)
            return control();
        Event pass = Event.current;
        Event.current = input;
        try
        {
            return control();
        }
        finally
        {
            Event.current = pass;
        }
    }
}
