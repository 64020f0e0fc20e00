#!/usr/bin/env bash
# Installs what is missing, builds, and starts Vantaro.
source "$(dirname "$0")/common.sh"
check_node
install_packages "${BUILD_PACKAGES[@]}"
install_ui
build_all -DVANTARO_BUILD_TESTS=ON
if [ -x "$BUILD_DIR/vantaro" ]; then
  exec "$BUILD_DIR/vantaro"
fi
# Without the desktop host the command driver serves JSON lines on stdin.
exec "$BUILD_DIR/vantaro-driver"
