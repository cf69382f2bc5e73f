#!/usr/bin/env bash
# The WWW game against a server of the test's own on 127.0.0.1
# (Tests/Scripts/WebGameServer.py), played in batch mode; its checks are
# compared with the model, and the server's record shows what was asked.
#   PlayWWWGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/PlayerRun.sh"
own_work_folder "$4"
log="$work/player.log"

python3 "$here/WebGameServer.py" "$work/port" "$work/requests.jsonl" &
server=$!
trap 'status=$?; kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; if [ "$status" -eq 0 ]; then rm -rf "$work"; else echo "kept: $work"; fi' EXIT
for _ in $(seq 1 200); do
  [ -f "$work/port" ] && break
  sleep 0.05
done
[ -f "$work/port" ] || fail "the server did not start"
url="http://127.0.0.1:$(cat "$work/port")"

# The description with the URL, beside copies of its scripts.
mkdir -p "$work/description"
python3 - "$3" "$url" "$work/description" <<'PY' || fail "could not write the description"
import json, os, shutil, sys
source, url, target = sys.argv[1:]
with open(source) as f:
    game = json.loads(f.read().replace("@SERVER@", url))
folder = os.path.dirname(os.path.abspath(source))
scripts = []
for script in game["scripts"]:
    inside = os.path.basename(os.path.dirname(script)) or "."
    copy = os.path.join(inside, os.path.basename(script))
    os.makedirs(os.path.join(target, inside), exist_ok=True)
    shutil.copy(os.path.join(folder, script), os.path.join(target, copy))
    scripts.append(copy)
game["scripts"] = scripts
with open(os.path.join(target, "Game.json"), "w") as f:
    json.dump(game, f)
PY
build_game "$1" "$work/description/Game.json" "$2"
play_in_batch_mode
python3 "$here/CompareChecks.py" "$log" "$here/GameModels/WWWDownloads"/*.py || fail "the checks differ from the model"

python3 - "$work/requests.jsonl" <<'PY' || fail "the server saw something else"
import json, sys
requests = [json.loads(line) for line in open(sys.argv[1])]
paths = [r["path"] for r in requests]
assert paths == ["/landing", "/picture.png"], paths
for r in requests:
    h = {k.lower(): v for k, v in r["headers"].items()}
    assert h["x-quelt-version"] == "5.3.1p2", h
PY
echo "OK"
