#!/usr/bin/env bash
# The install tree on its own: installed from the build tree into a temporary
# prefix, moved elsewhere, and run from an unrelated directory with nothing of
# the build tree on the loader's path. The programs must find their math
# library beside them, and the about box's line must describe that library.
#
#   install_test.sh BUILD_DIR SOURCE_DIR LIBDIR PROGRAM_VERSION MATH_VERSION CRC_TOOL
set -euo pipefail
build=$(realpath "$1") source=$(realpath "$2") libdir=$3 program_version=$4 math_version=$5 crc_tool=$6

tmp=$(realpath "$(mktemp -d /tmp/tk6v-install-test.XXXXXX)")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$tmp/installed" >"$tmp/install.log" || {
  cat "$tmp/install.log" >&2
  exit 1
}
# Moved after the install: nothing may depend on where it was put first.
prefix=$tmp/moved
mv "$tmp/installed" "$prefix"

for f in bin/p_tk6v bin/tk6v-bench bin/tk6v-records bin/tk6v-crc \
  "$libdir/libvortk6v_math.so.$math_version" include/vortk6v_math.h \
  share/applications/tk6v.desktop share/icons/hicolor/scalable/apps/tk6v.svg \
  share/man/man1/p_tk6v.1.gz share/man/man1/tk6v-bench.1.gz share/man/man1/tk6v-records.1.gz \
  share/man/man1/tk6v-crc.1.gz share/doc/tk6v/README.md share/doc/tk6v/docs/architecture.md; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
library=$prefix/$libdir/libvortk6v_math.so
soname=libvortk6v_math.so.${math_version%%.*}
[ "$(readlink "$library")" = "$soname" ] || fail "libvortk6v_math.so does not link to $soname"
readelf -d "$library" | grep -q "(SONAME).*\[$soname\]" || fail "the library's SONAME is not $soname"

# No run path into the build or the source tree, no empty entry (the working
# directory); the programs that load the library look for it beside them.
for f in "$prefix"/bin/* "$prefix/$libdir"/*.so.*.*; do
  runpath=$(readelf -d "$f" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
  case "$runpath" in
    *"$build"* | *"$source"*) fail "$f has the run path $runpath into the build" ;;
    :* | *: | *::*) fail "$f has an empty entry in its run path $runpath" ;;
  esac
done
for f in p_tk6v tk6v-records; do
  runpath=$(readelf -d "$prefix/bin/$f" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  [ "$runpath" = "\$ORIGIN/../$libdir" ] || fail "$f has the run path \"$runpath\", not \$ORIGIN/../$libdir"
done
loaded=$(env -u LD_LIBRARY_PATH ldd "$prefix/bin/p_tk6v" | sed -n "s/^\s*$soname => \(\S*\).*/\1/p")
[ "$(realpath -m "$loaded")" = "$(realpath "$library")" ] || fail "p_tk6v loads the math library from \"$loaded\""

# The install keeps the library as built: its embedded checksum still matches.
"$crc_tool" check "$library" | grep -q '^result=0 ' || fail "the installed library's embedded checksum does not match"

# Started from an unrelated directory, the program names the library it loads.
mkdir -p "$tmp/elsewhere" "$tmp/home"
run() {
  (cd "$tmp/elsewhere" && env -u LD_LIBRARY_PATH HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/data" \
    XDG_CONFIG_HOME="$tmp/home/config" XDG_STATE_HOME="$tmp/home/state" QT_QPA_PLATFORM=offscreen "$@")
}
crc=$("$crc_tool" crc "$library")
date=$(date -r "$library" +%d-%m-%Y)
expected="p_tk6v $program_version
libvortk6v_math.so, версия:$math_version, дата:$date, CRC32=$crc
$library"
if ! version=$(run "$prefix/bin/p_tk6v" --version); then
  fail "p_tk6v --version failed"
elif [ "$version" != "$expected" ]; then
  fail "p_tk6v --version printed
$version
instead of
$expected"
fi
run "$prefix/bin/tk6v-records" --help | head -n 1 | grep -q '^usage: tk6v-records' || fail "tk6v-records --help"
run "$prefix/bin/tk6v-bench" help | head -n 1 | grep -q '^usage: tk6v-bench' || fail "tk6v-bench help"
run "$prefix/bin/tk6v-crc" check "$library" | grep -q '^result=0 ' || fail "the installed tk6v-crc"

[ "$failures" -eq 0 ] || exit 1
echo "the install tree runs on its own: $prefix"
