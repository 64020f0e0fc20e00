#!/usr/bin/env bash
# Installs what is missing, builds the program and its page, and starts
# Vantaro.
source "$(dirname "$0")/common.sh"
check_node
install_packages "${BUILD_PACKAGES[@]}"
install_ui
build_program
exec "$BUILD_DIR/vantaro"
