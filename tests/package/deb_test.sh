#!/usr/bin/env bash
# The Debian package on this machine: installed with apt-get, its programs run
# from /usr/bin, then removed again with every package the install brought in,
# so that the machine is left as it was. It needs root and apt; without them it
# says so and passes. It leaves alone a machine that has tk6v installed already.
#
#   tests/package/deb_test.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "$1")
package=tk6v

if [ "$(id -u)" -ne 0 ]; then
  echo "== package test skipped: installing $deb needs root"
  exit 0
fi
if ! command -v apt-get >/dev/null || ! command -v dpkg-query >/dev/null; then
  echo "== package test skipped: no apt-get or dpkg on this machine"
  exit 0
fi
if dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null | grep -q '^.i'; then
  echo "== package test skipped: $package is installed on this machine, and the test would remove it"
  exit 0
fi

installed() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 ~ /^.i/ {print $2}' | sort; }
tmp=$(mktemp -d /tmp/tk6v-deb-test.XXXXXX)
installed >"$tmp/before"
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o DPkg::Lock::Timeout=300)
# Removes the package and whatever the install brought in, and checks that
# nothing of either is left.
restore() {
  installed >"$tmp/after"
  local added
  added=$(comm -13 "$tmp/before" "$tmp/after" | tr '\n' ' ')
  # shellcheck disable=SC2086 # one word a package
  [ -z "$added" ] || "${apt[@]}" purge $added >/dev/null
  installed >"$tmp/after"
  if ! cmp -s "$tmp/before" "$tmp/after"; then
    echo "FAIL: the machine's packages differ after the test:" >&2
    diff "$tmp/before" "$tmp/after" >&2 || true
    rm -rf "$tmp"
    exit 1
  fi
  rm -rf "$tmp"
}
trap restore EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# What the package declares.
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6widgets6 libqt6sql6 libqt6sql6-sqlite; do
  grep -qE "(^|, )$d( |,|$)" <<<"$depends" || fail "Depends lacks $d: $depends"
done
[ "$(dpkg-deb -f "$deb" Recommends)" = libqt6sql6-psql ] || fail "Recommends is not libqt6sql6-psql"
case "$depends" in *libqt6sql6-psql*) fail "the PostgreSQL driver is a hard dependency: $depends" ;; esac

"${apt[@]}" install --no-install-recommends "$deb" >/dev/null || {
  fail "apt-get install $deb"
  exit 1
}

# Where the files went, and the library as built.
libdir=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
library=$libdir/libvortk6v_math.so
for f in /usr/bin/p_tk6v /usr/bin/tk6v-bench /usr/bin/tk6v-records /usr/bin/tk6v-crc "$library" \
  /usr/include/vortk6v_math.h /usr/share/applications/tk6v.desktop /usr/share/icons/hicolor/scalable/apps/tk6v.svg \
  /usr/share/man/man1/p_tk6v.1.gz /usr/share/man/man1/tk6v-bench.1.gz /usr/share/man/man1/tk6v-records.1.gz \
  /usr/share/man/man1/tk6v-crc.1.gz /usr/share/doc/tk6v/README.md; do
  [ -e "$f" ] || fail "$f is not installed"
done
grep -q '^Name=ТК6В' /usr/share/applications/tk6v.desktop || fail "the menu entry has no Russian name"
/usr/bin/tk6v-crc check "$library" | grep -q '^result=0 ' || fail "the installed library's embedded checksum does not match"
loaded=$(env -u LD_LIBRARY_PATH ldd /usr/bin/p_tk6v | sed -n 's/^\s*libvortk6v_math\.so\.[0-9]* => \(\S*\).*/\1/p')
[ "$(realpath -m "$loaded")" = "$(realpath "$library")" ] || fail "p_tk6v loads the math library from \"$loaded\""

# Run as a user would, from a directory of no importance, with a home of its own.
mkdir -p "$tmp/home" "$tmp/elsewhere"
run() {
  (cd "$tmp/elsewhere" && env -u LD_LIBRARY_PATH HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/data" \
    XDG_CONFIG_HOME="$tmp/home/config" XDG_STATE_HOME="$tmp/home/state" PATH=/usr/bin:/bin "$@")
}
expected="libvortk6v_math.so, версия:1.0, дата:$(date -r "$library" +%d-%m-%Y), CRC32=$(/usr/bin/tk6v-crc crc "$library")"
if ! version=$(run p_tk6v --version); then
  fail "p_tk6v --version failed"
else
  echo "$version"
  [ "$(sed -n 1p <<<"$version")" = "p_tk6v $(dpkg-deb -f "$deb" Version)" ] || fail "p_tk6v --version names another version"
  [ "$(sed -n 2p <<<"$version")" = "$expected" ] || fail "p_tk6v --version shows another library line than: $expected"
  [ "$(sed -n 3p <<<"$version")" = "$library" ] || fail "p_tk6v --version checked another file than $library"
fi
run tk6v-records --help | head -n 1 | grep -q '^usage: tk6v-records' || fail "tk6v-records --help"
if command -v man >/dev/null; then
  man -w p_tk6v >/dev/null 2>&1 || fail "man finds no page for p_tk6v"
fi

"${apt[@]}" purge "$package" >/dev/null || fail "apt-get purge $package"
[ ! -e /usr/bin/p_tk6v ] && [ ! -e "$library" ] || fail "files are left after the removal"
[ "$failures" -eq 0 ] || exit 1
echo "== the package installs, runs from /usr/bin and is removed again"
