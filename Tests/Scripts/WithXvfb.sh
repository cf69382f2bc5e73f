#!/usr/bin/env bash
# Runs a command on a private X server of its own and ends the server after
# it. The server picks a free display number itself (-displayfd), so runs
# in parallel never race for one, as "xvfb-run -a" can.
#   WithXvfb.sh WIDTHxHEIGHTxDEPTH COMMAND...
# Exit code: the command's; 1 when the server does not start.
set -uo pipefail
screen="$1"
shift
command -v Xvfb >/dev/null || { echo "FAIL: Xvfb is missing (Tools/install-dependencies.sh installs it)"; exit 1; }

folder="$(mktemp -d "${TMPDIR:-/tmp}/quelt-xvfb.XXXXXX")" || exit 1
server=""
finish() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$folder"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$folder/display" 2>"$folder/server.log" &
server=$!
# The number arrives with its newline once the server accepts clients.
for _ in $(seq 1 400); do
  [ "$(wc -l <"$folder/display")" -ge 1 ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.025
done
number="$(head -n 1 "$folder/display")"
if [ -z "$number" ]; then
  echo "FAIL: the X server did not start: $(cat "$folder/server.log")"
  exit 1
fi
export DISPLAY=":$number"
"$@"
