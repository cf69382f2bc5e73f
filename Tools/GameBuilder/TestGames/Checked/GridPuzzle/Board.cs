using System;
using System.Collections;
using System.Collections.Generic;
using QueltEngine;

// The puzzle: lays tiles out from a template, walks the player tile about,
// matches a row and clears it, logging what it sees on the way.
public class Board : MonoBehaviour
{
    public int columns = 4;
    public int rows = 3;
    public float spacing = 1.5f;

    public static readonly List<string> heard = new List<string>();

    readonly List<Tile> tiles = new List<Tile>();
    GameObject template;
    Transform tray;
    GameObject loose, placed;
    public int resets;

    void OnBoardReset() { resets++; }
    void OnTileEvent(string what) { heard.Add(name + ":" + what); }

    void Start()
    {
        StartCoroutine(Play());
    }

    IEnumerator Play()
    {
        Build();
        MovePlayer();
        TurnAndAim();
        ConvertPoints();
        Rearrange();
        SendMessages();
        QueryComponents();
        MakeAndCopy();
        TryBadInput();

        yield return null;
        yield return StartCoroutine(ClearRow(1));
        yield return StartCoroutine(DestroyAtOnce());
        Finish();
        Application.Quit();
    }

    Tile TileAt(int column, int row)
    {
        return tiles[row * columns + column];
    }

    void Build()
    {
        tray = GameObject.Find("Tray").transform;
        template = GameObject.Find("Library").transform.Find("TileTemplate").gameObject;
        Check.That("templateActiveSelf", template.activeSelf);

        for (int r = 0; r < rows; r++)
        {
            for (int c = 0; c < columns; c++)
            {
                Vector3 at = transform.TransformPoint(new Vector3(c * spacing, 0, r * spacing));
                GameObject tile = Instantiate(template, at, Quaternion.identity, transform);
                if (r == 0 && c == 0)
                    Check.Text("cloneName", tile.name);
                tile.name = "Tile_" + c + "_" + r;
                tile.SetActive(true);
                Tile t = tile.GetComponent<Tile>();
                t.column = c;
                t.row = r;
                tiles.Add(t);
            }
        }

        Check.That("childCount", transform.childCount);
        Check.Text("child5", transform.GetChild(5).name);
        Check.That("tile21Column", transform.Find("Tile_2_1").GetComponent<Tile>().column);
        Transform corner = transform.Find("Tile_3_2");
        Check.That("tile32Local", corner.localPosition);
        Check.That("tile32World", corner.position);
        Check.That("tile32LocalRotation", corner.localRotation);
        Check.That("tile32WorldRotation", corner.rotation);
        Check.That("markerWorld", transform.Find("Tile_1_2/Marker").position);

        Tile[] children = GetComponentsInChildren<Tile>();
        int columnSum = 0;
        foreach (Tile t in children)
            columnSum += t.column;
        Check.That("childrenTiles", children.Length);
        Check.That("columnSum", columnSum);
        Check.That("foundTiles", FindObjectsOfType<Tile>().Length);
        Check.That("taggedTiles", GameObject.FindGameObjectsWithTag("Tile").Length);
        Check.That("tileLayer", tiles[0].gameObject.layer);
        Check.That("tileCompareTag", tiles[1].CompareTag("Tile"));

        List<string> names = new List<string>();
        foreach (Transform child in transform)
            names.Add(child.name);
        Check.Text("childOrder", string.Join(",", names.ToArray()));
        Check.Text("tileDescription", tiles[5].ToString());
        Check.Text("boardDescription", gameObject.ToString());
        Check.That("cloneIdDiffers", tiles[0].gameObject.GetInstanceID() != template.GetInstanceID());
        Check.That("sameTileEqual", tiles[0].Equals(tiles[0].GetComponent<Tile>()) && tiles[0] == tiles[0].GetComponent<Tile>());
        Check.That("otherTileEqual", tiles[0].Equals(tiles[1]) || tiles[0] == tiles[1]);
        Check.That("boardFound", FindObjectOfType<Board>() == this);
    }

    void MovePlayer()
    {
        Transform player = TileAt(0, 0).transform;
        player.name = "Player";
        player.gameObject.tag = "Player";
        Check.Text("foundPlayer", GameObject.FindWithTag("Player").name);
        Check.That("playerCompareTag", player.CompareTag("Player"));

        // Grown back to its own size: a step in its own space stays unscaled.
        player.localScale = Vector3.one;
        player.Rotate(0, 90, 0);
        player.Translate(0, 0, spacing);
        Check.That("playerAfterSelfStep", player.position);
        player.Translate(0, 0, spacing, Space.World);
        Check.That("playerAfterWorldStep", player.position);
        player.Translate(Vector3.right, transform);
        Check.That("playerAfterBoardStep", player.position);
        player.Translate(Vector3.forward * 0.5f);
        player.Translate(Vector3.back, Space.World);
        player.Translate(0, 0, 1, transform);
        Check.That("playerAfterMoreSteps", player.position);

        player.Rotate(new Vector3(0, 1, 1), 30, Space.World);
        player.Rotate(new Vector3(0, 0, 45));
        Check.That("playerRotation", player.rotation);
        Check.That("playerEuler", player.eulerAngles);
        Check.That("playerLocalEuler", player.localEulerAngles);
        Check.That("playerForward", player.forward);
        Check.That("playerRight", player.right);
        player.Rotate(Vector3.up, -90);
        Check.That("playerRotationAfterAxisTurn", player.rotation);
        player.Rotate(20, 0, 0, Space.World);
        Check.That("playerRotationAfterWorldEuler", player.rotation);
        player.Rotate(new Vector3(0, 30, 0), Space.Self);
        Check.That("playerRotationAfterSelfEuler", player.rotation);
    }

    void TurnAndAim()
    {
        Transform spinner = TileAt(3, 0).transform;
        spinner.RotateAround(transform.position, Vector3.up, 90);
        Check.That("spinnerPosition", spinner.position);
        Check.That("spinnerRotation", spinner.rotation);

        Transform watcher = TileAt(3, 2).transform;
        watcher.LookAt(spinner);
        Check.That("watcherForward", watcher.forward);
        Check.That("watcherUp", watcher.up);
        watcher.LookAt(spinner, Vector3.right);
        Check.That("watcherForwardRightUp", watcher.forward);
        Check.That("watcherUpRightUp", watcher.up);
        watcher.LookAt(new Vector3(16, 3, -4));
        Check.That("watcherForwardUpwards", watcher.forward);

        Transform setter = TileAt(2, 2).transform;
        setter.forward = new Vector3(1, 0, 1);
        Check.That("setterForward", setter.forward);
        setter.up = Vector3.forward;
        Check.That("setterForwardAfterUp", setter.forward);
        setter.right = Vector3.up;
        Check.That("setterUpAfterRight", setter.up);
        setter.eulerAngles = new Vector3(10, 20, 30);
        Check.That("setterRotation", setter.rotation);
        Check.That("setterEuler", setter.eulerAngles);
        setter.localEulerAngles = new Vector3(0, 45, 0);
        Check.That("setterWorldAfterLocalEuler", setter.rotation);
        setter.SetPositionAndRotation(new Vector3(1, 2, 3), Quaternion.AngleAxis(60, Vector3.forward));
        Check.That("setterPose", setter.localPosition);
        Check.That("setterPoseRight", setter.right);
    }

    void ConvertPoints()
    {
        Transform player = TileAt(0, 0).transform;
        Check.That("boardPointToWorld", transform.TransformPoint(1, 0, 0));
        Check.That("playerInBoard", transform.InverseTransformPoint(player.position));
        Check.That("boardVector", transform.TransformVector(0, 0, 1));
        Check.That("boardDirection", transform.TransformDirection(0, 0, 1));
        Check.That("worldDirectionInBoard", transform.InverseTransformDirection(Vector3.right));
        Check.That("worldVectorInBoard", transform.InverseTransformVector(new Vector3(4, 0, 0)));
        Check.That("worldPointInBoard", transform.InverseTransformPoint(10, 4, 1));
    }

    void Rearrange()
    {
        Transform moved = TileAt(1, 2).transform;
        moved.SetParent(tray, false);
        Check.That("movedLocal", moved.localPosition);
        Check.That("movedWorld", moved.position);
        Check.Text("movedParent", moved.parent.name);
        Check.That("movedUnderBoard", moved.IsChildOf(transform));
        Check.That("movedUnderTray", moved.IsChildOf(tray));
        Check.That("boardChildCountAfterMove", transform.childCount);
        Check.That("markerRootIsTray", moved.Find("Marker").root == tray);

        Transform last = transform.GetChild(transform.childCount - 1);
        last.SetAsFirstSibling();
        Check.That("lastNowFirst", last.GetSiblingIndex());
        Check.Text("firstChild", transform.GetChild(0).name);
        Check.Text("secondChild", transform.GetChild(1).name);
        transform.GetChild(1).SetSiblingIndex(3);
        Check.Text("fourthChild", transform.GetChild(3).name);
        transform.GetChild(0).SetAsLastSibling();
        Check.Text("lastChild", transform.GetChild(transform.childCount - 1).name);
    }

    void SendMessages()
    {
        Tile middle = TileAt(1, 1);
        middle.SendMessage("OnMatched", 3);
        middle.gameObject.SendMessage("OnMatched", 2, SendMessageOptions.RequireReceiver);
        Check.That("matchedScore", middle.score);

        BroadcastMessage("OnBoardReset");
        int tileResets = 0, markerResets = 0;
        foreach (Tile t in tiles)
            tileResets += t.resets;
        foreach (Marker m in GetComponentsInChildren<Marker>())
            markerResets += m.resets;
        Check.That("boardResets", resets);
        Check.That("tileResets", tileResets);
        Check.That("markerResets", markerResets);

        gameObject.BroadcastMessage("OnBonus", 4, SendMessageOptions.DontRequireReceiver);
        int bonus = 0;
        foreach (Tile t in tiles)
            bonus += t.bonus;
        Check.That("bonusTotal", bonus);

        TileAt(2, 1).GetComponentInChildren<Marker>().SendMessageUpwards("OnTileEvent", "lit");
        Check.Text("heardUpwards", string.Join(",", heard.ToArray()));
        heard.Clear();
        TileAt(1, 2).GetComponentInChildren<Marker>().gameObject.SendMessageUpwards("OnTileEvent", "tray");
        Check.Text("heardUpwardsUnderTray", string.Join(",", heard.ToArray()));

        SendMessage("NoSuchMethod", SendMessageOptions.DontRequireReceiver);
        TileAt(0, 1).SendMessage("OnTileEvent", "self", SendMessageOptions.DontRequireReceiver);
        Check.Text("heardSelf", heard[heard.Count - 1]);
    }

    void QueryComponents()
    {
        Tile tile = TileAt(2, 1);
        Marker marker = tile.GetComponentInChildren<Marker>();
        Check.That("markerParentBoard", marker.GetComponentInParent<Board>() == this);
        Check.That("markerParentTransforms", marker.GetComponentsInParent<Transform>().Length);
        Check.That("tileByName", tile.GetComponent("Tile") == tile);
        Check.That("tileByType", tile.GetComponent(typeof(Tile)) == tile);
        Check.That("tileByTypeOnObject", tile.gameObject.GetComponent(typeof(Tile)) == tile);

        marker.gameObject.SetActive(false);
        Check.That("inactiveMarkerSkipped", tile.GetComponentInChildren<Marker>() == null);
        Check.That("inactiveMarkerIncluded", tile.GetComponentInChildren<Marker>(true) == marker);
        Check.That("markersWithInactive", GetComponentsInChildren<Marker>(true).Length);
        Check.That("markersActiveOnly", GetComponentsInChildren(typeof(Marker)).Length);
        marker.gameObject.SetActive(true);

        Tile sleeper = TileAt(2, 0);
        Marker sleeperMarker = sleeper.GetComponentInChildren<Marker>();
        sleeper.gameObject.SetActive(false);
        Check.That("sleeperMarkerActiveSelf", sleeperMarker.gameObject.activeSelf);
        Check.That("sleeperMarkerInHierarchy", sleeperMarker.gameObject.activeInHierarchy);
        Check.That("sleeperParentSkipped", sleeperMarker.GetComponentInParent<Tile>() == null);
        Check.That("sleeperParentIncluded", sleeperMarker.GetComponentInParent<Tile>(true) == sleeper);
        Check.That("sleeperParentsIncluded", sleeperMarker.GetComponentsInParent<Transform>(true).Length);
        sleeper.gameObject.SetActive(true);

        List<Tile> listed = new List<Tile>();
        GetComponentsInChildren(listed);
        Check.That("listedTiles", listed.Count);
        List<Component> parts = new List<Component>();
        tile.GetComponents(typeof(Component), parts);
        Check.That("tileParts", parts.Count);
        Check.That("tilePartsGeneric", tile.GetComponents<Component>().Length);
        Check.That("tileTransformsOnObject", tile.gameObject.GetComponents(typeof(Transform)).Length);
    }

    void MakeAndCopy()
    {
        GameObject probe = new GameObject("Probe", typeof(Sparkle), typeof(Sparkle));
        probe.AddComponent<Sparkle>();
        Check.That("probeSparkles", probe.GetComponents<Sparkle>().Length);
        DestroyImmediate(probe);
        Check.That("probeGone", probe == null);
        Check.That("probeEqualsItself", probe.Equals(probe));

        Tile source = TileAt(3, 1);
        Tile localCopy = Instantiate(source, tray);
        Check.Text("copyName", localCopy.name);
        Check.That("copyColumn", localCopy.column);
        Check.That("copyLocal", localCopy.transform.localPosition);
        Check.That("copyWorld", localCopy.transform.position);
        Check.That("copyUnderTray", localCopy.transform.parent == tray);
        Tile worldCopy = Instantiate(source, tray, true);
        Check.That("worldCopyWorld", worldCopy.transform.position);
        Check.That("worldCopyLocal", worldCopy.transform.localPosition);
        Check.That("trayChildren", tray.childCount);
        DestroyImmediate(localCopy.gameObject);
        DestroyImmediate(worldCopy.gameObject);
        Check.That("trayChildrenAfterCopies", tray.childCount);

        loose = Instantiate(template);
        Check.Text("looseName", loose.name);
        Check.That("looseActiveSelf", loose.activeSelf);
        Check.That("looseIsRoot", loose.transform.parent == null);
        placed = Instantiate(template, new Vector3(-3, 1, 2), Quaternion.AngleAxis(45, Vector3.up));
        Check.That("placedPosition", placed.transform.position);
        Check.That("placedRotation", placed.transform.rotation);
        Check.That("placedMarker", placed.transform.Find("Marker").position);
        Check.That("activeTilesFound", FindObjectsOfType(typeof(Tile)).Length);
        Destroy(loose);
        Destroy(placed);
    }

    void TryBadInput()
    {
        Check.Throws("instantiateNull", () => Instantiate((GameObject)null));
        Check.Throws("instantiateNullUnderParent", () => Instantiate((Tile)null, transform));
        Check.Throws("instantiateNullAtPose", () => Instantiate((GameObject)null, Vector3.zero, Quaternion.identity, transform));
        Check.Throws("getComponentNullType", () => GetComponent((Type)null));
        Check.Throws("destroyNull", () => Destroy(null));
        ExpectNullArgument("sendMessageNull", () => SendMessage(null));
        ExpectNullArgument("broadcastNull", () => gameObject.BroadcastMessage(null, 1));
        ExpectNullArgument("upwardsNull", () => SendMessageUpwards(null, SendMessageOptions.DontRequireReceiver));
        ExpectNullArgument("lookAtNull", () => transform.LookAt((Transform)null));
        ExpectNullArgument("componentsIntoNull", () => GetComponents<Tile>(null));
        Check.That("wentOnAfterBadInput", true);
    }

    static void ExpectNullArgument(string check, Action action)
    {
        try
        {
            action();
            Check.Text(check, "no exception");
        }
        catch (ArgumentNullException e)
        {
            Check.Text(check, e.GetType().Name + " " + e.ParamName);
        }
    }

    IEnumerator ClearRow(int row)
    {
        List<Tile> matched = tiles.FindAll(t => t.row == row && t.transform.parent == transform);
        HashSet<Tile> live = new HashSet<Tile>(tiles);
        foreach (Tile t in matched)
        {
            t.SendMessage("OnMatched", 3);
            Destroy(t.gameObject, 0.1f);
        }
        Check.That("matchedCount", matched.Count);
        Check.That("tilesSameFrame", FindObjectsOfType<Tile>().Length);
        Check.That("middleScoreAfterMatch", TileAt(1, 1).score);

        yield return new WaitForSeconds(0.3f);

        Check.That("tilesAfterClear", FindObjectsOfType<Tile>().Length);
        Check.That("boardChildrenAfterClear", transform.childCount);
        Check.That("matchedGone", matched[0] == null);
        Check.That("destroyedEqualsItself", matched[0].Equals(matched[0]));
        Check.That("destroyedUnequalOther", matched[0].Equals(matched[1]));
        Check.That("destroyedEqualsNull", matched[0].Equals(null));
        int removed = 0;
        foreach (Tile t in matched)
            if (tiles.Remove(t))
                removed++;
        Check.That("removedFromList", removed);
        Check.That("listCount", tiles.Count);
        Check.That("removedFromSet", live.Remove(matched[2]));
        Check.That("listAllAlive", tiles.TrueForAll(t => t != null));
    }

    IEnumerator DestroyAtOnce()
    {
        Tile doomed = transform.Find("Tile_1_0").GetComponent<Tile>();
        Destroy(doomed.gameObject, -1f);
        Check.That("negativeDelayDisabled", doomed.enabled);
        Check.That("negativeDelayStillThere", doomed != null);
        yield return null;
        yield return null;
        Check.That("negativeDelayGone", doomed == null);
        Check.That("inactiveClonesGone", loose == null && placed == null);
        Check.That("negativeDelayRemoved", tiles.Remove(doomed));
    }

    void Finish()
    {
        Check.That("finalTiles", FindObjectsOfType<Tile>().Length);
        Check.That("finalTaggedTiles", GameObject.FindGameObjectsWithTag("Tile").Length);
        Check.That("finalList", tiles.Count);

        Transform moved = tray.Find("Tile_1_2");
        tray.DetachChildren();
        Check.That("trayChildrenAfterDetach", tray.childCount);
        Check.That("detachedIsRoot", moved.parent == null);
        Check.That("detachedWorld", moved.position);
        moved.parent = tray;
        Check.That("reparentedLocal", moved.localPosition);
        moved.SetParent(transform);
        Check.That("boardKeepsWorld", moved.localPosition);
        Check.That("boardKeepsWorldScale", moved.lossyScale);
    }
}
