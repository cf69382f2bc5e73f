#!/usr/bin/env bash
# The web request game against a server of the test's own on 127.0.0.1
# (Tests/Scripts/WebGameServer.py): the server's URL goes into the script's
# field, the game is played in batch mode, its checks are compared with the
# model, and the server's record shows what the player sent.
#   PlayWebRequestGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/PlayerRun.sh"
own_work_folder "$4"
log="$work/player.log"

start_test_server "$here/WebGameServer.py"
describe_with_server "$3" WebRequests.json
build_game "$1" "$work/description/WebRequests.json" "$2"
# The statistics host is the test's server: a batch run must send nothing.
export QUELT_HWSTATS_HOST="$url"
play_in_batch_mode
# The registry stand-in keeps a value in a file named after it in lower case.
if [ -n "$(find "$XDG_CONFIG_HOME" -iname 'standalonestatsdone*')" ]; then
  fail "a batch run set the statistics flag"
fi
python3 "$here/CompareChecks.py" "$log" "$here/GameModels/WebRequests"/*.py || fail "the checks differ from the model"

# What the server saw: the player's user agent and version on every request,
# the script's own header, the form's content type; no statistics report in
# a batch run.
python3 - "$work/requests.jsonl" <<'PY' || fail "the server saw something else"
import json, sys
requests = [json.loads(line) for line in open(sys.argv[1])]
paths = [r["path"] for r in requests]
assert paths[:5] == ["/redirect", "/landing", "/echo", "/picture.png", "/landing"], paths
assert "/HWStats.cgi" not in paths, paths
for r in requests:
    h = {k.lower(): v for k, v in r["headers"].items()}
    assert h["user-agent"] == "QueltPlayer/5.3.1p2 (QueltWebRequest/1.0, libcurl/7.38.0-DEV)", h
    assert h["x-quelt-version"] == "5.3.1p2", h
first = {k.lower(): v for k, v in requests[0]["headers"].items()}
assert first["x-game"] == "WebRequests", first
second = {k.lower(): v for k, v in requests[1]["headers"].items()}
assert second["x-game"] == "WebRequests", "headers go again on the redirect"
echo = {k.lower(): v for k, v in requests[2]["headers"].items()}
assert echo["content-type"] == "application/x-www-form-urlencoded", echo
assert requests[2]["body"] == "name=quelt&score=42", requests[2]
PY
echo "OK"
