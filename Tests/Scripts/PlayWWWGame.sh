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

start_test_server "$here/WebGameServer.py"
describe_with_server "$3" Game.json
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
