# Shared by the README's commands: version checks, package installation and
# the build. Sourced, not run.
set -euo pipefail

VANTARO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${VANTARO_BUILD_DIR:-$VANTARO_ROOT/build}"
JOBS="${VANTARO_JOBS:-$(nproc)}"

# Packages needed to build and run the program (the default build also
# makes the test driver, the unit tests and the benchmarks).
BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev libsqlite3-dev libcurl4-openssl-dev nlohmann-json3-dev
  libglib2.0-dev libsecret-1-dev libgmime-3.0-dev libpcre2-dev uuid-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev
)
# Further packages the tests need: the real servers, the fuzz compiler, the
# Secret Service and a display for the host and page tests.
TEST_PACKAGES=(
  openssl sqlite3 dovecot-imapd python3-aiosmtpd python3-cryptography
  clang-14 libclang-rt-14-dev locales
  gnome-keyring dbus dbus-x11 libsecret-tools
  xvfb xauth xdotool xclip imagemagick openbox chromium fonts-noto-color-emoji
)

# Vite 8 needs Node 20.19 or newer and npm 11 or newer; stop at once otherwise.
check_node() {
  local node_version npm_version
  node_version="$(node --version 2>/dev/null || echo none)"
  npm_version="$(npm --version 2>/dev/null || echo none)"
  if ! node -e '
      const [maj, min] = process.versions.node.split(".").map(Number);
      process.exit(maj > 20 || (maj === 20 && min >= 19) ? 0 : 1);' 2>/dev/null \
     || [ "${npm_version%%.*}" = none ] || [ "${npm_version%%.*}" -lt 11 ]; then
    echo "Vantaro needs Node.js 20.19 or newer and npm 11 or newer (found Node $node_version, npm $npm_version)." >&2
    exit 1
  fi
}

# Installs whichever of the given Debian packages are missing: one
# apt-get update, then one install. Never lists nodejs or npm.
install_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q '^install ok installed$'; then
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

# Installs the page's packages exactly as locked.
install_ui() {
  if [ -f "$VANTARO_ROOT/ui/package-lock.json" ]; then
    (cd "$VANTARO_ROOT/ui" && npm ci --no-audit --no-fund)
  fi
}

# Configures and builds into build/.
build_all() {
  cmake -S "$VANTARO_ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${VANTARO_BUILD_TYPE:-RelWithDebInfo}" "$@"
  cmake --build "$BUILD_DIR" -j "$JOBS"
}
