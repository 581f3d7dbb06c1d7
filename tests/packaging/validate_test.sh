#!/usr/bin/env bash
# The menu entry as desktop-file-validate reads it, and each manual page as
# groff formats it with every warning on (-ww; -k reads the page's UTF-8):
# nothing either of them says may pass.
#
#   validate_test.sh DESKTOP_FILE PAGE...
set -euo pipefail
desktop=$1; shift

failures=0
said=$(desktop-file-validate "$desktop" 2>&1) || failures=$((failures + 1))
if [ -n "$said" ]; then
  echo "FAIL: desktop-file-validate $desktop:" >&2
  echo "$said" >&2
  failures=$((failures + 1))
fi
for page in "$@"; do
  said=$(groff -k -man -ww -z -Tutf8 "$page" 2>&1) || failures=$((failures + 1))
  if [ -n "$said" ]; then
    echo "FAIL: groff on $page:" >&2
    echo "$said" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "the menu entry and the manual pages pass their checkers"
