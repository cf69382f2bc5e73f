using System;
using System.Collections;
using System.Reflection;
using QueltEngine;
using QueltEngine.SceneManagement;
using Random = QueltEngine.Random;

// The game's systems, one after another: the dice, the difficulty curves,
// the tuning attributes, the log, the clock, the timers and the level that
// streams in. Every figure is logged as a check.
[AddComponentMenu("Systems/Game Manager", 5)]
public class GameManager : MonoBehaviour
{
    [Header("Difficulty")]
    [Range(0, 10)]
    [Tooltip("How hard the waves get")]
    public float difficulty = 4f;

    [Space(12)]
    [Range(1, 5)]
    public int lives = 3;

    [TextArea(2, 6)]
    public string intro = "Hold the line.";

    [Multiline]
    public string credits = "";

    int spawned;
    int ticks;
    int pings;

    void Awake()
    {
        // One frame is 1/50 s of game time, however fast the machine runs.
        Time.captureFramerate = 50;
    }

    IEnumerator Start()
    {
        yield return null;
        RollTheDice();
        ShapeTheCurves();
        ReadTheTuning();
        WriteTheLog();
        yield return StartCoroutine(WatchTheClock());
        yield return StartCoroutine(RunTheTimers());
        yield return StartCoroutine(StreamTheNextLevel());
        print("Systems: all checked");
        Application.Quit();
    }

    void RollTheDice()
    {
        Random.InitState(42);
        Check.That("random.seed_after_init", Random.seed);
        float damage = Random.Range(10f, 20f);
        int roll = Random.Range(1, 7);
        float chance = Random.value;
        int lane = Random.Range(5, 1);
        Check.That("random.damage", damage);
        Check.That("random.roll", roll);
        Check.That("random.chance", chance);
        Check.That("random.lane", lane);
        Check.That("random.seed_moved_on", Random.seed != 42);

        Random.InitState(42);
        bool same = Random.Range(10f, 20f) == damage && Random.Range(1, 7) == roll &&
                    Random.value == chance && Random.Range(5, 1) == lane;
        Check.That("random.same_seed_same_draws", same);

        int before = Random.seed;
        Check.That("random.empty_int_range", Random.Range(3, 3));
        Check.That("random.empty_range_draws_nothing", Random.seed == before);

        Random.InitState(7);
        Check.That("random.tint", Random.ColorHSV(0f, 1f, 0.5f, 1f, 0.5f, 1f));
        Check.That("random.grey", Random.ColorHSV(0.3f, 0.3f, 0f, 0f, 0.25f, 0.75f, 0.5f, 0.5f));

        // A thousand rolls of a die stay on the die.
        bool onTheDie = true;
        for (int i = 0; i < 1000; ++i)
        {
            int face = Random.Range(1, 7);
            float spread = Random.Range(-1f, 1f);
            onTheDie = onTheDie && face >= 1 && face <= 6 && spread >= -1f && spread <= 1f;
        }
        Check.That("random.rolls_stay_in_range", onTheDie);
    }

    void ShapeTheCurves()
    {
        AnimationCurve ramp = AnimationCurve.Linear(0f, 0f, 2f, 10f);
        Check.That("curve.linear_at_0_5", ramp.Evaluate(0.5f));
        Check.That("curve.linear_at_1_5", ramp.Evaluate(1.5f));
        Check.That("curve.linear_before_start", ramp.Evaluate(-1f));
        Check.That("curve.linear_after_end", ramp.Evaluate(3f));
        Check.That("curve.linear_length", ramp.length);
        Check.That("curve.linear_start_tangents", new Vector2(ramp[0].inTangent, ramp[0].outTangent));
        Check.That("curve.linear_end_tangents", new Vector2(ramp.keys[1].inTangent, ramp.keys[1].outTangent));
        Check.That("curve.linear_single_key", AnimationCurve.Linear(1f, 4f, 1f, 9f).length);

        AnimationCurve ease = AnimationCurve.EaseInOut(0f, 0f, 1f, 1f);
        Check.That("curve.ease_at_0_25", ease.Evaluate(0.25f));
        Check.That("curve.ease_at_0_5", ease.Evaluate(0.5f));
        Check.That("curve.ease_at_0_9", ease.Evaluate(0.9f));

        // The waves get harder slowly, then quickly, then slowly again.
        AnimationCurve waves = AnimationCurve.EaseInOut(1f, 2f, 10f, 20f);
        Check.That("curve.wave_3", waves.Evaluate(3f));
        Check.That("curve.wave_7", waves.Evaluate(7f));

        AnimationCurve flat = AnimationCurve.Constant(0f, 4f, 3f);
        Check.That("curve.constant_inside", flat.Evaluate(2f));
        Check.That("curve.constant_after", flat.Evaluate(5f));
        Check.That("curve.constant_tangent", flat.keys[0].outTangent);

        AnimationCurve custom = new AnimationCurve();
        Check.That("curve.first_key_index", custom.AddKey(new Keyframe(0f, 1f, 0f, 2f)));
        Check.That("curve.second_key_index", custom.AddKey(new Keyframe(2f, 3f, 0.5f, 0f)));
        Check.That("curve.hermite_at_1", custom.Evaluate(1f));
        Check.That("curve.hermite_at_0_5", custom.Evaluate(0.5f));
        Check.That("curve.middle_key_index", custom.AddKey(1f, 2.25f));
        Check.That("curve.middle_key_value", custom.Evaluate(1f));
        Check.That("curve.length_after_adds", custom.length);
        Check.That("curve.key_1_value", custom[1].value);
    }

    [ContextMenu("Reset Progress")]
    void ResetProgress()
    {
        spawned = 0;
        ticks = 0;
    }

    void ReadTheTuning()
    {
        Type type = typeof(GameManager);
        FieldInfo difficultyField = type.GetField("difficulty");
        RangeAttribute range = (RangeAttribute)Attribute.GetCustomAttribute(difficultyField, typeof(RangeAttribute));
        Check.That("attributes.difficulty_min", range.min);
        Check.That("attributes.difficulty_max", range.max);
        Check.That("attributes.difficulty_clamped", Math.Max(range.min, Math.Min(range.max, 14f)));
        HeaderAttribute header = (HeaderAttribute)Attribute.GetCustomAttribute(difficultyField, typeof(HeaderAttribute));
        Check.Text("attributes.header", header.header);
        TooltipAttribute tooltip = (TooltipAttribute)Attribute.GetCustomAttribute(difficultyField, typeof(TooltipAttribute));
        Check.Text("attributes.tooltip", tooltip.tooltip);
        Check.That("attributes.property_attributes_on_difficulty",
                   difficultyField.GetCustomAttributes(typeof(PropertyAttribute), true).Length);

        FieldInfo livesField = type.GetField("lives");
        SpaceAttribute space = (SpaceAttribute)Attribute.GetCustomAttribute(livesField, typeof(SpaceAttribute));
        Check.That("attributes.space_height", space.height);
        RangeAttribute livesRange = (RangeAttribute)Attribute.GetCustomAttribute(livesField, typeof(RangeAttribute));
        Check.That("attributes.lives_range", new Vector2(livesRange.min, livesRange.max));

        TextAreaAttribute area = (TextAreaAttribute)Attribute.GetCustomAttribute(type.GetField("intro"), typeof(TextAreaAttribute));
        Check.That("attributes.text_area_lines", new Vector2(area.minLines, area.maxLines));
        MultilineAttribute multiline = (MultilineAttribute)Attribute.GetCustomAttribute(type.GetField("credits"), typeof(MultilineAttribute));
        Check.That("attributes.multiline_lines", multiline.lines);
        Check.That("attributes.default_space", new SpaceAttribute().height);
        Check.That("attributes.default_text_area", new Vector2(new TextAreaAttribute().minLines, new TextAreaAttribute().maxLines));

        AddComponentMenu menu = (AddComponentMenu)Attribute.GetCustomAttribute(type, typeof(AddComponentMenu));
        Check.Text("attributes.menu", menu.componentMenu);
        Check.That("attributes.menu_order", menu.componentOrder);
        AddComponentMenu spinnerMenu = (AddComponentMenu)Attribute.GetCustomAttribute(typeof(Spinner), typeof(AddComponentMenu));
        Check.That("attributes.spinner_menu_order", spinnerMenu.componentOrder);
        Check.That("attributes.spinner_runs_in_edit_mode", Attribute.IsDefined(typeof(Spinner), typeof(ExecuteInEditMode)));
        Check.That("attributes.manager_runs_in_edit_mode", Attribute.IsDefined(type, typeof(ExecuteInEditMode)));

        MethodInfo reset = type.GetMethod("ResetProgress", BindingFlags.Instance | BindingFlags.NonPublic);
        ContextMenu item = (ContextMenu)Attribute.GetCustomAttribute(reset, typeof(ContextMenu));
        Check.Text("attributes.context_menu", item.menuItem);

        AttributeUsageAttribute rangeUsage =
            (AttributeUsageAttribute)Attribute.GetCustomAttribute(typeof(RangeAttribute), typeof(AttributeUsageAttribute));
        Check.That("attributes.range_on_fields", rangeUsage.ValidOn == AttributeTargets.Field);
        AttributeUsageAttribute headerUsage =
            (AttributeUsageAttribute)Attribute.GetCustomAttribute(typeof(HeaderAttribute), typeof(AttributeUsageAttribute));
        Check.That("attributes.headers_may_repeat", headerUsage.AllowMultiple);
    }

    void WriteTheLog()
    {
        Debug.Log("Systems: a plain line");
        Debug.Log("Systems: a line about this manager", this);
        Debug.Log(null);
        Debug.LogWarning("Systems: a warning");
        Debug.LogWarning("Systems: a warning about the turntable", GameObject.Find("Turntable"));
        Debug.LogError("Systems: an error");
        Debug.LogError("Systems: an error about this manager", this);
        Debug.LogFormat("Systems: {0} lives at difficulty {1:F1}", lives, difficulty);
        Debug.LogFormat(this, "Systems: wave {0}", 1);
        Debug.LogWarningFormat("Systems: {0} spawns left", 3);
        Debug.LogWarningFormat(gameObject, "Systems: {0} spawns late", 2);
        Debug.LogErrorFormat("Systems: lane {0} is blocked", 4);
        Debug.LogErrorFormat(this, "Systems: lane {0} is blocked again", 4);
        try
        {
            throw new InvalidOperationException("Systems: a handled failure");
        }
        catch (Exception e)
        {
            Debug.LogException(e);
            Debug.LogException(e, this);
        }
        Check.That("debug.goes_on_after_log_exception", true);

        Debug.Assert(lives > 0);
        Debug.Assert(lives > 0, "Systems: never logged");
        Debug.Assert(false);
        Debug.Assert(false, "Systems: a failed assertion");
        Debug.Assert(false, (object)42);
        Debug.Assert(false, "Systems: a failed assertion about this manager", this);
        Debug.AssertFormat(false, "Systems: {0} failed", "a formatted assertion");
        Debug.AssertFormat(false, this, "Systems: {0} failed", "another formatted assertion");

        Vector3 from = transform.position;
        Color red = new Color(1f, 0f, 0f, 1f);
        Debug.DrawLine(from, from + Vector3.up);
        Debug.DrawLine(from, from + Vector3.up, red);
        Debug.DrawLine(from, from + Vector3.up, red, 2f);
        Debug.DrawLine(from, from + Vector3.up, red, 2f, false);
        Debug.DrawRay(from, Vector3.forward);
        Debug.DrawRay(from, Vector3.forward, red);
        Debug.DrawRay(from, Vector3.forward, red, 1f);
        Debug.DrawRay(from, Vector3.forward, red, 1f, false);
        Debug.Break();
        print("Systems: printed");
        Check.That("debug.is_debug_build", Debug.isDebugBuild);
        Check.That("debug.goes_on_after_the_log", true);
    }

    IEnumerator WatchTheClock()
    {
        Check.That("time.delta_time", Time.deltaTime);
        Check.That("time.scale", Time.timeScale);
        int startFrame = Time.frameCount;
        float startTime = Time.time;
        for (int i = 0; i < 25; ++i)
            yield return null;
        Check.That("time.frames_waited", Time.frameCount - startFrame);
        Check.That("time.after_25_frames", Time.time - startTime);

        Time.timeScale = 0.5f;
        Time.timeScale = -1f;
        Check.That("time.scale_after_refused_value", Time.timeScale);
        yield return null;
        Check.That("time.delta_at_half_scale", Time.deltaTime);
        startFrame = Time.frameCount;
        startTime = Time.time;
        while (Time.time - startTime < 0.995f)
            yield return null;
        Check.That("time.frames_for_a_game_second_at_half_scale", Time.frameCount - startFrame);
        Time.timeScale = 1f;
        yield return null;
        Check.That("time.delta_back_at_full_scale", Time.deltaTime);
    }

    void Spawn() { ++spawned; }
    void Tick() { ++ticks; }
    void Ping() { ++pings; }

    IEnumerator RunTheTimers()
    {
        float start = Time.time;
        Invoke("Spawn", 0.31f);
        InvokeRepeating("Tick", 0.11f, 0.25f);
        Invoke("NoSuchMethod", 0.05f);
        Check.That("invoke.spawn_pending", IsInvoking("Spawn"));
        Check.That("invoke.missing_method_pending", IsInvoking("NoSuchMethod"));
        Check.That("invoke.any_pending", IsInvoking());
        Check.That("invoke.other_name_pending", IsInvoking("Spawner"));
        Check.Throws("invoke.negative_rate", () => InvokeRepeating("Tick", 1f, -1f));

        while (Time.time - start < 0.49f)
            yield return null;
        Check.That("invoke.spawned_by_0_5", spawned);
        Check.That("invoke.ticks_by_0_5", ticks);
        Check.That("invoke.spawn_still_pending", IsInvoking("Spawn"));
        Check.That("invoke.missing_method_still_pending", IsInvoking("NoSuchMethod"));
        Check.That("invoke.tick_still_pending", IsInvoking("Tick"));

        while (Time.time - start < 0.99f)
            yield return null;
        Check.That("invoke.ticks_by_1_0", ticks);
        CancelInvoke("Tick");
        Check.That("invoke.tick_pending_after_cancel", IsInvoking("Tick"));
        while (Time.time - start < 1.49f)
            yield return null;
        Check.That("invoke.ticks_by_1_5", ticks);

        int before = spawned;
        Invoke("Spawn", -1f);
        yield return null;
        Check.That("invoke.spawned_after_negative_delay", spawned - before);

        start = Time.time;
        Invoke("Spawn", 5f);
        InvokeRepeating("Ping", 0.05f, 0.1f);
        while (Time.time - start < 0.29f)
            yield return null;
        Check.That("invoke.pings_by_0_3", pings);
        CancelInvoke();
        Check.That("invoke.any_pending_after_cancel_all", IsInvoking());
        while (Time.time - start < 0.69f)
            yield return null;
        Check.That("invoke.pings_after_cancel_all", pings);
        Check.That("invoke.spawned_in_all", spawned);
    }

    IEnumerator StreamTheNextLevel()
    {
        Check.That("scene.count_before", SceneManager.sceneCount);
        Check.That("scene.in_build_settings", SceneManager.sceneCountInBuildSettings);
        Check.Text("scene.active", SceneManager.GetActiveScene().name);

        AsyncOperation missing = SceneManager.LoadSceneAsync("NoSuchLevel");
        Check.That("scene.missing_level_gives_no_operation", missing == null);

        AsyncOperation load = SceneManager.LoadSceneAsync("Second", LoadSceneMode.Additive);
        load.allowSceneActivation = false;
        Check.That("scene.activation_held", load.allowSceneActivation);
        load.priority = 2;
        Check.That("scene.priority", load.priority);
        load.priority = -3;
        Check.That("scene.priority_after_negative", load.priority);

        while (load.progress < 0.9f)
            yield return null;
        for (int i = 0; i < 3; ++i)
            yield return null;
        Check.That("scene.progress_while_held", load.progress);
        Check.That("scene.done_while_held", load.isDone);
        Check.That("scene.awake_while_held", Arrival.awoke);

        load.allowSceneActivation = true;
        while (!load.isDone)
            yield return null;
        Check.That("scene.progress_at_end", load.progress);
        Check.That("scene.done", load.isDone);
        Check.That("scene.awake_at_end", Arrival.awoke);
        Check.That("scene.count_after", SceneManager.sceneCount);
        Scene second = SceneManager.GetSceneByName("Second");
        Check.That("scene.second_loaded", second.isLoaded);
        Check.That("scene.second_build_index", second.buildIndex);
        GameObject arrival = GameObject.Find("Arrival");
        Check.That("scene.arrival_position", arrival != null ? arrival.transform.position : Vector3.zero);
        Check.That("scene.manager_still_here", this != null && GameObject.Find("Systems") != null);
    }
}
