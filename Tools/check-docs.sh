#!/usr/bin/env bash
# Checks the pages of docs/ as the README check checks the README: every
# command a page shows in a ```sh block runs and ends as the page says
# (Tools/check-readme.sh, run on that page from the repository root), and
# every relative link of the README and of the pages names a file that
# exists. Commands shown indented are illustrations (placeholders, long
# runs) and are not run. Run after the README check, whose first command
# builds and plays the demo that some pages read.
#   check-docs.sh
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
failed=0
pages=0
for page in docs/*.md; do
  grep -q '^```sh[[:space:]]*$' "$page" || continue
  pages=$((pages + 1))
  if out=$("$ROOT/Tools/check-readme.sh" --after-tests "$ROOT/$page" 2>&1); then
    echo "ok: $page ($(tail -n 1 <<<"$out"))"
  else
    failed=$((failed + 1))
    echo "FAIL: $page"
    sed 's/^/    /' <<<"$out"
  fi
done

# Relative links: [text](path) and [text](path#anchor), from the page's folder.
links=0
while IFS=: read -r page target; do
  links=$((links + 1))
  path="${target%%#*}"
  [ -n "$path" ] || continue
  if [ ! -e "$(dirname "$page")/$path" ]; then
    failed=$((failed + 1))
    echo "FAIL: $page links to $path, which does not exist"
  fi
done < <(grep -oE '\]\([^)[:space:]]+\)' README.md docs/*.md | sed -E 's/\]\(([^)]*)\)$/\1/' |
  grep -vE ':(https?|mailto|file):' )

[ "$failed" -eq 0 ] || { echo "$failed docs checks failed"; exit 1; }
echo "The commands of $pages pages end as they say, and $links links name files that exist"
