# Its package lists and folders are for the scripts that source it:
# shellcheck shell=bash disable=SC2034
# Shared by run.sh and test.sh: installs what is missing and builds.
# Sourced, not run.

# Debian packages the build needs (nlohmann-json3-dev: varnok's JSON, header-only,
# also taken by the Windows build; libpq-dev and libsqlite3-dev: where varnok
# keeps its load records on Linux, the server benches share and each PC's
# journal).
BUILD_PACKAGES=(cmake g++ make pkg-config qt6-base-dev libxcb1-dev libgtest-dev
                nlohmann-json3-dev libpq-dev libsqlite3-dev
                libgmock-dev fonts-liberation)
# Further packages the tests need: a virtual X server with a small window
# manager, X input, screenshots and the desktop accessibility bus.
TEST_PACKAGES=(xvfb openbox xdotool x11-utils imagemagick dbus dbus-x11 at-spi2-core
               python3 python3-pyatspi util-linux desktop-file-utils dpkg-dev file)
# A PostgreSQL server of the tests' own (tests/support/private_postgres.py),
# for the records that benches share.
TEST_PACKAGES+=(postgresql)
# A network serial server (RFC 2217) in front of the simulated meter, for the
# network port's tests and benchmark.
TEST_PACKAGES+=(ser2net)
# The package check (lintian); the start-up benchmark's X protocol client
# (libxcb1-dev) is among the build packages.
TEST_PACKAGES+=(lintian)
# The RPM package's check: rpm (rpmbuild, made by CPack) and rpmlint.
TEST_PACKAGES+=(rpm rpmlint)
# The check that two builds of one commit give the same bytes
# (scripts/reproducible-build.sh): git for the clones, rpm for the RPM
# package, python3 for the Windows icons, diffoscope to show what differs.
REPRO_PACKAGES=(git rpm python3 diffoscope-minimal)
# The loaded drill (scripts/loaded-drill.sh): every core kept busy.
DRILL_PACKAGES=(stress-ng)
# The fuzz targets: clang with libFuzzer and the sanitizer runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# The static checks: the format, clang-tidy, and shellcheck and pyflakes
# over the shell and Python scripts.
CHECK_PACKAGES=(clang-format clang-tidy shellcheck pyflakes3)
# The Windows edition: the mingw-w64 cross compiler (posix threads), wine to
# run its tests, GoogleTest's sources to build them with, and nsis and zip
# for the installer and the portable zip.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64 fonts-wine googletest nsis zip)
# The tests on the kernel's real serial drivers (label vm): a virtual machine
# under software emulation and a busybox initramfs for it. The guest kernel
# is fetched from Debian's package, unpacked in the build folder and never
# installed (tests/vm/guest_kernel.sh).
VM_PACKAGES=(qemu-system-x86 busybox-static cpio)

ROOT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The program's build folder, the "program" preset's.
BUILD_DIR=$ROOT_DIR/build

missing_packages() {
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q '^install ok installed$' || echo "$pkg"
    done
}

# Installs the packages that are missing; touches apt only when something is.
ensure_packages() {
    local missing
    mapfile -t missing < <(missing_packages "$@")
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" != 0 ]; then
        echo "These packages are missing. Install them as root, then run this again:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# Configures a build from its preset in CMakePresets.json, then builds it.
#   build_project [PRESET [TARGET]...]   PRESET defaults to "program" (build/);
#                                        with targets, builds only those
# The preset is applied on every call, so a build folder configured earlier
# with other options is re-configured to the preset's; cmake then rebuilds
# only what the change touches.
build_project() {
    local preset=${1:-program}
    [ $# -gt 0 ] && shift
    local log
    log=$(mktemp)
    if ! (cd "$ROOT_DIR" && cmake --preset "$preset") >"$log" 2>&1; then
        cat "$log" >&2
        rm -f "$log"
        return 1
    fi
    rm -f "$log"
    local targets=() target
    for target in "$@"; do targets+=(--target "$target"); done
    # BUILD_NICE: the compilers' niceness (test.sh lowers it, so that the
    # tests that run beside a build have the processor when they need it).
    (cd "$ROOT_DIR" && nice -n "${BUILD_NICE:-0}" cmake --build --preset "$preset" -j"$(nproc)" "${targets[@]}")
}
