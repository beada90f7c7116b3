#!/usr/bin/env bash
# Installs what is missing, builds and starts VarnokLoader.
#   ./run.sh                 the program, on the machine's serial ports
#   ./run.sh --demo [OPTS]   the window against a simulated flow meter;
#                            OPTS are flowmeter-sim's instrument options
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
ensure_packages "${BUILD_PACKAGES[@]}"
# Only what is started gets built; ./test.sh builds the rest.
if [ "${1:-}" = "--demo" ]; then
    build_project program VarnokLoaderDemo flowmeter-sim make-sample-files
else
    build_project program VarnokLoader
fi
if [ "${1:-}" = "--demo" ]; then
    shift
    source "$ROOT_DIR/scripts/demo.sh"
    run_demo "$@"
else
    exec "$BUILD_DIR/src/linux/window/VarnokLoader"
fi
