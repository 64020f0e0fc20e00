# Shared by the README's commands: version checks, package installation and
# the build. Sourced, not run.
set -euo pipefail

VANTARO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${VANTARO_BUILD_DIR:-$VANTARO_ROOT/build}"
JOBS="${VANTARO_JOBS:-$(nproc)}"

# Packages needed to build and run the program.
BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libssl-dev libsqlite3-dev libcurl4-openssl-dev nlohmann-json3-dev
  libglib2.0-dev libsecret-1-dev libgmime-3.0-dev libpcre2-dev uuid-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev
)
# Further packages the tests need: the unit-test and benchmark libraries,
# the real servers (Dovecot, GNU Mailutils imap4d, aiosmtpd), the fuzz compiler, the Secret Service and a display for
# the host and page tests.
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  openssl sqlite3 dovecot-imapd mailutils-imap4d python3-aiosmtpd python3-cryptography
  clang-14 libclang-rt-14-dev locales
  gnome-keyring dbus dbus-x11 libsecret-tools
  xvfb xauth xdotool xclip imagemagick openbox chromium fonts-noto-color-emoji
)

# Vite 8 needs Node 20.19 or newer and npm 11 or newer; stop at once otherwise.
# npm's version is read from the package file beside its command: starting
# npm (or a node script) only to ask takes seconds on a loaded machine.
check_node() {
  local node_version npm_version=none cli dir manifest
  node_version="$(node --version 2>/dev/null || echo none)"
  if cli="$(readlink -f "$(command -v npm)" 2>/dev/null)" && [ -n "$cli" ]; then
    dir="${cli%/*}"
    while [ -n "$dir" ]; do
      if [ -f "$dir/package.json" ]; then
        manifest="$(<"$dir/package.json")"
        if [[ "$manifest" =~ \"name\":\ *\"npm\" ]] && [[ "$manifest" =~ \"version\":\ *\"([0-9][^\"]*)\" ]]; then
          npm_version="${BASH_REMATCH[1]}"
          break
        fi
      fi
      dir="${dir%/*}"
    done
  fi
  local major minor rest
  IFS=. read -r major minor rest <<<"${node_version#v}"
  if ! [[ "$major" =~ ^[0-9]+$ && "$minor" =~ ^[0-9]+$ ]] || [ "$major" -lt 20 ] \
     || { [ "$major" -eq 20 ] && [ "$minor" -lt 19 ]; } \
     || ! [[ "${npm_version%%.*}" =~ ^[0-9]+$ ]] || [ "${npm_version%%.*}" -lt 11 ]; then
    echo "Vantaro needs Node.js 20.19 or newer and npm 11 or newer (found Node $node_version, npm $npm_version)." >&2
    exit 1
  fi
}

# Installs whichever of the given Debian packages are missing: one
# apt-get update, then one install. Never lists nodejs or npm.
install_packages() {
  local missing=()
  local pkg name want status
  # One query for all of them; a package dpkg has never heard of prints
  # nothing and so counts as missing.
  local -A installed=()
  while read -r name want status; do
    if [ "$status" = "ok installed" ]; then installed[$name]=1; fi
  done < <(dpkg-query -W -f='${Package} ${Status}\n' "$@" 2>/dev/null || true)
  for pkg in "$@"; do
    if [ -z "${installed[$pkg]:-}" ]; then
      missing+=("$pkg")
    fi
  done
  if [ "${#missing[@]}" -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}" >&2
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  "${sudo[@]}" apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y \
    -o DPkg::Lock::Timeout=600 "${missing[@]}"
}

# What the page's installed packages were made from: the lock file and
# the record npm keeps of what it installed (node_modules/.package-lock.json,
# which a later `npm install` rewrites).
ui_install_state() {
  sha256sum "$VANTARO_ROOT/ui/package-lock.json" "$VANTARO_ROOT/ui/node_modules/.package-lock.json" \
    2>/dev/null | awk '{ print $1 }'
}

# Installs the page's packages exactly as locked, unless what is installed
# was already made from this lock file by `npm ci` and left as it was.
install_ui() {
  local ui="$VANTARO_ROOT/ui"
  [ -f "$ui/package-lock.json" ] || return 0
  local stamp="$ui/node_modules/.vantaro-npm-ci"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$(ui_install_state)" ]; then
    return 0
  fi
  (cd "$ui" && npm ci --no-audit --no-fund)
  ui_install_state >"$stamp"
}

configure() {
  cmake -S "$VANTARO_ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${VANTARO_BUILD_TYPE:-RelWithDebInfo}" "$@"
}

# Configures and builds everything into build/.
build_all() {
  configure "$@"
  cmake --build "$BUILD_DIR" -j "$JOBS"
}

# Builds only the program and its page into build/. A new build folder is
# configured without the tests, fuzz targets and benchmarks; one the tests
# already use keeps its settings (ninja re-runs CMake itself when a build
# file changed).
build_program() {
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    configure -DVANTARO_BUILD_TESTS=OFF
  elif [ ! -f "$BUILD_DIR/build.ninja" ]; then
    configure
  fi
  cmake --build "$BUILD_DIR" -j "$JOBS" --target vantaro
}
