#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: unit
# tests, integration tests against real servers on loopback, and the page's
# tests. Extra arguments go to ctest (for example -R Dispatcher).
source "$(dirname "$0")/common.sh"
check_node
install_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
install_ui
build_all -DVANTARO_BUILD_TESTS=ON

# Loopback traffic never goes through a proxy.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY
export no_proxy="127.0.0.1,localhost,::1" NO_PROXY="127.0.0.1,localhost,::1"

status=0
servers="$VANTARO_ROOT/scripts/test-servers.sh"
if [ -x "$servers" ]; then
  VANTARO_TEST_STATE="$(mktemp -d /tmp/vantaro-servers.XXXXXX)"
  export VANTARO_TEST_STATE
  trap '"$servers" stop "$VANTARO_TEST_STATE" || true; rm -rf "$VANTARO_TEST_STATE"' EXIT
  "$servers" start "$VANTARO_TEST_STATE"
  # shellcheck disable=SC1091
  source "$VANTARO_TEST_STATE/env.sh"
fi

# A Secret Service for the tests: a fresh HOME, its own D-Bus session and an
# unlocked gnome-keyring. Tests that lock or replace the key start their own.
KEYRING_HOME="$(mktemp -d /tmp/vantaro-keyring.XXXXXX)"
HOME="$KEYRING_HOME" dbus-run-session -- bash -c '
  unset DISPLAY WAYLAND_DISPLAY
  echo -n vantaro-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  build_dir="$1" jobs="$2" slow_jobs="$3"; shift 3
  rc=0
  ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" -LE slow "$@" || rc=$?
  # The tests labelled slow mostly wait (time-outs, IDLE pauses, fuzz runs
  # bounded in time): a second pass runs them side by side so their waits
  # overlap.
  ctest --test-dir "$build_dir" --output-on-failure -j "$slow_jobs" -L slow "$@" || rc=$?
  exit $rc
' vantaro-tests "$BUILD_DIR" "$JOBS" "${VANTARO_SLOW_JOBS:-16}" "$@" || status=$?
rm -rf "$KEYRING_HOME"

if [ -f "$VANTARO_ROOT/ui/package.json" ] && [ $# -eq 0 ]; then
  (cd "$VANTARO_ROOT/ui" && npm test) || status=1
fi
exit $status
