# Shared by run.sh and test.sh: installs what is missing and builds.
# Sourced, not run.

# Debian packages the build needs.
BUILD_PACKAGES=(cmake g++ make pkg-config qt6-base-dev libgtest-dev libgmock-dev fonts-liberation)
# Further packages the tests need: a virtual X server with a small window
# manager, X input, screenshots and the desktop accessibility bus.
TEST_PACKAGES=(xvfb openbox xdotool x11-utils imagemagick dbus dbus-x11 at-spi2-core
               python3 python3-pyatspi util-linux desktop-file-utils dpkg-dev file)
# The package check (lintian) and the start-up benchmark (X protocol client).
TEST_PACKAGES+=(lintian libxcb1-dev)
# The fuzz targets: clang with libFuzzer and the sanitizer runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

ROOT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT_DIR/build}
# What build_project builds: every target when empty; run.sh names only
# the programs it starts.
BUILD_TARGETS=()

missing_packages() {
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q '^install ok installed$' || echo "$pkg"
    done
}

# Installs the packages that are missing; touches apt only when something is.
ensure_packages() {
    local missing
    missing=$(missing_packages "$@" | tr '\n' ' ')
    missing=${missing% }
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" != 0 ]; then
        echo "These packages are missing. Install them as root, then run this again:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y $missing" >&2
        exit 1
    fi
    echo "Installing: $missing"
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
}

# Configures once, then builds incrementally.
#   build_project                      the program, in $BUILD_DIR
#   build_project DIR [CMAKE_OPTION]...  another build of the tree, in DIR
build_project() {
    local dir=${1:-$BUILD_DIR}
    [ $# -gt 0 ] && shift
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        [ $# -gt 0 ] || set -- -DCMAKE_BUILD_TYPE=RelWithDebInfo
        cmake -S "$ROOT_DIR" -B "$dir" "$@"
    fi
    cmake --build "$dir" -j"$(nproc)" ${BUILD_TARGETS[@]+--target "${BUILD_TARGETS[@]}"}
}
