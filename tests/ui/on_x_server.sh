#!/bin/sh
# on_x_server.sh COMMAND...: runs COMMAND on an X server of its own. Xvfb picks
# a free display itself (-displayfd), so runs started at the same moment on the
# machine never share or race for one, as xvfb-run -a can.
set -u
dir=$(mktemp -d)
Xvfb -displayfd 1 -nolisten tcp -screen 0 1024x768x24 >"$dir/display" 2>"$dir/log" &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -rf "$dir"' EXIT
i=0
while [ ! -s "$dir/display" ] && [ $i -lt 200 ] && kill -0 $server 2>/dev/null; do
  sleep 0.05
  i=$((i + 1))
done
display=$(head -n 1 "$dir/display")
if [ -z "$display" ]; then
  echo "on_x_server.sh: Xvfb did not start" >&2
  cat "$dir/log" >&2
  exit 1
fi
DISPLAY=":$display" "$@"
