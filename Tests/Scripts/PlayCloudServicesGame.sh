#!/usr/bin/env bash
# The cloud services game against a server of the test's own on 127.0.0.1
# (Tests/Scripts/CloudGameServer.py), played twice in batch mode with the
# same persistent folder: each run's checks are compared with its model,
# and the server's record shows the event posts and the second run's
# conditional download.
#   PlayCloudServicesGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/PlayerRun.sh"
own_work_folder "$4"
log="$work/player.log"

start_test_server "$here/CloudGameServer.py"
describe_with_server "$3" CloudServices.json
build_game "$1" "$work/description/CloudServices.json" "$2"
export QUELT_HWSTATS_HOST="$url"

play_in_batch_mode
python3 "$here/CompareChecks.py" "$log" "$here/GameModels/CloudServices/FirstRun.py" ||
  fail "the first run's checks differ from the model"
mv "$log" "$work/first.log"
# Nothing stays behind in the archived events once the post succeeded, and
# the refused name wrote nothing outside the service folder.
service=$(find "$XDG_DATA_HOME" -type d -path '*/Quelt/e2eproject/Analytics' | head -n 1)
[ -n "$service" ] || fail "no service folder under $XDG_DATA_HOME"
[ -z "$(ls -A "$service/ArchivedEvents")" ] || fail "stored blocks left: $(ls "$service/ArchivedEvents")"
[ ! -e "$service/../escape.txt" ] || fail "a file name left the service folder"

play_in_batch_mode
python3 "$here/CompareChecks.py" "$log" "$here/GameModels/CloudServices/SecondRun.py" ||
  fail "the second run's checks differ from the model"

python3 - "$work/requests.jsonl" <<'PY' || fail "the server saw something else"
import json, re, sys
requests = [json.loads(line) for line in open(sys.argv[1])]
posts = [r for r in requests if r["path"] == "/events"]
assert len(posts) == 2, [r["path"] for r in requests]
for post in posts:
    h = {k.lower(): v for k, v in post["headers"].items()}
    assert json.loads(post["body"]) == {"header": {"session": "e2e"}, "events": [{"n": 1}, {"n": 2}, {"n": 3}]}, post
    assert h["content-type"] == "application/json", h
    assert h["accept"] == "*/*", h
    assert h["x-game"] == "CloudServices", h
    assert h["event_count"] == "3", h
    assert h["data_retry_count"] == "1", h
    assert h["expired_session_dropped"] == "0", h
    assert re.fullmatch("[0-9a-f]{32}", h["data_block_id"]), h
files = [r for r in requests if r["path"] == "/file"]
assert len(files) == 2, files
first = {k.lower(): v for k, v in files[0]["headers"].items()}
second = {k.lower(): v for k, v in files[1]["headers"].items()}
assert "if-none-match" not in first, first
assert second["if-none-match"] == '"e2e-1"', second
PY
echo "OK"
