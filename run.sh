#!/usr/bin/env bash
# Installs what is missing, builds and starts VarnokLoader.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
ensure_packages "${BUILD_PACKAGES[@]}"
build_project
exec "$BUILD_DIR/src/window/VarnokLoader" "$@"
