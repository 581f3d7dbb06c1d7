# Shared by scripts/run, scripts/package and scripts/test: Debian packages, configure, build.
# Sourced, not run.

TK6V_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# What building and running the program needs (scripts/run); Qt's CMake files
# look for some of its libraries with pkg-config.
TK6V_RUN_PACKAGES=(
  cmake ninja-build g++ pkg-config nlohmann-json3-dev qt6-base-dev
  libqt6sql6-sqlite libsqlite3-dev libpq-dev fonts-dejavu-core fonts-dejavu-extra
)
# What building its Debian package needs besides (scripts/package): dpkg-shlibdeps, file.
TK6V_PACKAGE_PACKAGES=("${TK6V_RUN_PACKAGES[@]}" dpkg-dev file)
# What the whole test suite needs (scripts/test), the package's test included.
TK6V_PACKAGES=(
  "${TK6V_PACKAGE_PACKAGES[@]}"
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  xvfb xauth locales clang
  libqt6sql6-psql postgresql poppler-utils python3-pyvisa
  desktop-file-utils groff-base
)

tk6v_jobs() { nproc 2>/dev/null || echo 2; }

# tk6v_ensure_packages [PACKAGE...]: installs what is missing of the packages
# (TK6V_PACKAGES when none are named) when run as root; otherwise names the
# command and stops. TK6V_APT_OPTIONS adds options to the install.
tk6v_ensure_packages() {
  local wanted=("$@") missing=() p
  [ ${#wanted[@]} -eq 0 ] && wanted=("${TK6V_PACKAGES[@]}")
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${TK6V_APT_OPTIONS:+$TK6V_APT_OPTIONS }${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  # shellcheck disable=SC2086 # the options are words of their own
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ${TK6V_APT_OPTIONS:-} "${missing[@]}"
}

# tk6v_build DIR [cmake options...]: configures (the options are applied to a
# tree configured before, too), then builds incrementally.
tk6v_build() {
  local dir=$1; shift
  if [ -f "$dir/build.ninja" ]; then
    cmake "$dir" "$@" >/dev/null
  else
    cmake -S "$TK6V_ROOT" -B "$dir" -G Ninja "$@"
  fi
  cmake --build "$dir" -j "$(tk6v_jobs)"
}
