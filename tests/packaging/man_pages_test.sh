#!/usr/bin/env bash
# Each manual page against its program: the page names every option the
# program's --help lists, and no option the program does not take.
#
#   man_pages_test.sh PROGRAM=PAGE...
set -euo pipefail

# The options a text names: "-h", "--backend", "--csv" (not "--" alone, not the
# hyphen inside a word such as "as-found").
options_of() {
  { grep -oE '(^|[^[:alnum:]_-])--?[a-z][a-z-]*' || true; } | sed -E 's/^[^-]*//' | sort -u
}

# The page's text with its escapes undone: "\-\-backend" reads "--backend",
# font changes ("\fB", "\fR") drop out.
page_text() {
  sed -E 's/\\-/-/g; s/\\f[BIRP]//g; s/\\f\([A-Z][A-Z]//g; s/\\\(em/ /g' "$1"
}

failures=0
for pair in "$@"; do
  program=${pair%%=*} page=${pair#*=}
  name=$(basename "$program")
  if ! help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help); then
    echo "FAIL: $name --help failed" >&2
    failures=$((failures + 1))
    continue
  fi
  helped=$(options_of <<<"$help")
  [ -n "$helped" ] || { echo "FAIL: $name --help lists no option" >&2; failures=$((failures + 1)); }
  paged=$(page_text "$page" | options_of)
  missing=$(comm -23 <(echo "$helped") <(echo "$paged"))
  unknown=$(comm -13 <(echo "$helped") <(echo "$paged"))
  if [ -n "$missing" ]; then
    echo "FAIL: $(basename "$page") does not name what $name --help lists:" $missing >&2
    failures=$((failures + 1))
  fi
  if [ -n "$unknown" ]; then
    echo "FAIL: $(basename "$page") names what $name --help does not list:" $unknown >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "every manual page names its program's options: $*"
