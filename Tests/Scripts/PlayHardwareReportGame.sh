#!/usr/bin/env bash
# The hardware statistics report of a windowed player whose game allows
# analytics: the statistics host is an HTTPS server of the test's own on
# 127.0.0.1 (Tests/Scripts/WebGameServer.py) with a certificate signed by a
# CA the test makes and hands to the player. Two runs by the same user send
# one report, and the flag is set.
#   PlayHardwareReportGame.sh BUILDER PLAYER DESCRIPTION WORK
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ -z "${QUELT_REPORT_GAME_INSIDE_X:-}" ]; then
  export QUELT_REPORT_GAME_INSIDE_X=1
  exec bash "$here/WithXvfb.sh" 1280x1024x24 bash "$here/PlayHardwareReportGame.sh" "$@"
fi
source "$here/PlayerRun.sh"
own_work_folder "$4"
log="$work/player.log"

# A CA, and a certificate for 127.0.0.1 that it signs.
tls="$work/tls"
mkdir -p "$tls"
{
  openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Quelt Test CA" \
    -keyout "$tls/ca.key" -out "$tls/ca.pem" &&
    openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$tls/server.key" -out "$tls/server.csr" &&
    printf 'subjectAltName=IP:127.0.0.1\n' >"$tls/san.ext" &&
    openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -CAcreateserial -days 1 \
      -extfile "$tls/san.ext" -out "$tls/server.pem"
} >"$tls/openssl.log" 2>&1 || { cat "$tls/openssl.log"; fail "could not make the test certificates"; }

start_test_server "$here/WebGameServer.py" "$tls/server.pem" "$tls/server.key"
export QUELT_HWSTATS_HOST="https://127.0.0.1:$port"
export QUELT_HWSTATS_CAFILE="$tls/ca.pem"

"$1" build "$3" "$work/game/QueltPlayer_Data" --windowed >"$work/build.out" 2>"$work/build.err" ||
  { cat "$work/build.out" "$work/build.err"; fail "the game builder failed"; }
place_player "$2" "$work/game/QueltPlayer" || fail "could not copy the player"
for run in 1 2; do
  log="$work/player$run.log"
  "$work/game/QueltPlayer" -logfile "$log" -screen-fullscreen 0 -screen-width 640 -screen-height 480 &
  wait_for_player "$!"
  [ "$rc" -eq 0 ] || fail "run $run: exit code $rc"
done
# The registry stand-in keeps a value in a file named after it in lower case,
# its texts in UTF-16.
flag="$(find "$XDG_CONFIG_HOME" -iname 'standalonestatsdone*' | head -n 1)"
[ -n "$flag" ] || fail "the statistics flag is not set"
python3 -c 'import sys; sys.exit(0 if "yes".encode("utf-16-le") in open(sys.argv[1], "rb").read() else 1)' "$flag" ||
  fail "the statistics flag is not \"yes\""

python3 - "$work/requests.jsonl" <<'PY' || fail "the server did not see one report"
import json, os, sys
requests = [json.loads(line) for line in open(sys.argv[1])] if os.path.exists(sys.argv[1]) else []
reports = [r for r in requests if r["path"] == "/HWStats.cgi"]
assert len(reports) == 1, [r["path"] for r in requests]
report = reports[0]
h = {k.lower(): v for k, v in report["headers"].items()}
assert report["method"] == "POST", report
assert h["content-type"] == "application/x-www-form-urlencoded", h
assert h["x-quelt-version"] == "5.3.1p2", h
assert h["user-agent"].startswith("QueltPlayer/5.3.1p2 ("), h
body = report["body"]
assert body.startswith("os=") and "&platform=2&" in body and "&quelt=5.3.1p2&" in body, body
assert int(h["content-length"]) == len(body), h
PY
echo "OK"
