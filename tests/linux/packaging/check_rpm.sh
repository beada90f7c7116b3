#!/usr/bin/env bash
# Makes the RPM package and the Debian package with CPack and checks the RPM
# against the Debian one and against what the README promises:
# - rpmlint, with the project's rpmlintrc, has nothing to report (and every
#   filter there is still needed: rpmlint reports an unused one);
# - installed into a scratch root (rpm --root DIR --nodeps -i), every file
#   stands where the Debian package puts it, with its mode and its bytes,
#   and nothing else is there; rpm -e removes every one of them;
# - its requirements are the shared libraries the programs link, by soname,
#   and the symbol versions they use, nothing else but rpm's own features;
# - the README names the oldest glibc, Qt and C++ library these versions
#   allow, and each distribution's packages to install first;
# - its changelog's newest entry is the project's version;
# - SHA256SUMS beside the packages holds the sums of both.
#   check_rpm.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source_dir=$2
readme=$source_dir/README.md
rpmlintrc=$source_dir/packaging/varnokloader.rpmlintrc

fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in rpmbuild rpm rpmlint; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (scripts/setup.sh installs it)"
        exit 77
    fi
done

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for generator in RPM DEB; do
    (cd "$build" && cpack -G "$generator" -B "$out" >"$out/cpack.log" 2>&1) ||
        { cat "$out/cpack.log"; fail "cpack -G $generator failed"; }
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
rpmfile=$out/varnokloader-$version-1.$(rpm --eval '%{_arch}').rpm
[ -f "$rpmfile" ] || fail "no package $(basename "$rpmfile"): $(ls "$out")"
deb=$(ls "$out"/*.deb)
echo "package $(basename "$rpmfile")"

# SHA256SUMS beside the packages: one line for each, both right, although
# each cpack run made one of them.
sums=$(cd "$out" && sha256sum -c --strict SHA256SUMS 2>&1) || fail "SHA256SUMS: $sums"
[ "${sums//: OK/}" = "$(find "$out" -maxdepth 1 -name '*.rpm' -printf '%f\n' -o -name '*.deb' -printf '%f\n' | LC_ALL=C sort)" ] ||
    fail "SHA256SUMS names other files than the packages: $sums"
echo "SHA256SUMS: $(tr '\n' ' ' <<<"$sums")"

# rpmlint: "0 errors, 0 warnings" and no finding line.
lint=$(rpmlint -r "$rpmlintrc" "$rpmfile" 2>&1) || { echo "$lint"; fail "rpmlint fails the package"; }
if grep -E '^varnokloader[^ ]*: [EW]: ' <<<"$lint" ||
        ! grep -q ' 0 errors, 0 warnings' <<<"$lint"; then
    echo "$lint"
    fail "rpmlint reports the package"
fi
echo "rpmlint: nothing to report"

[ "$(rpm -qp --qf '%{NAME} %{VERSION}' "$rpmfile" 2>/dev/null)" = "varnokloader $version" ] ||
    fail "name and version: $(rpm -qp --qf '%{NAME} %{VERSION}' "$rpmfile")"
newest=$(rpm -qp --changelog "$rpmfile" 2>/dev/null | head -1)
[[ $newest == *" - $version-1" ]] || fail "the changelog's newest entry is not $version-1: $newest"

# Both packages unpacked side by side: the Debian package as dpkg would lay
# it out, the RPM as rpm installs it into a scratch root with its own
# database. (Debian's rpm says on every call that alien is the way to
# install RPMs on Debian; that line is not shown.)
quiet_rpm() { rpm "$@" 2> >(grep -v -e 'use Alien instead' -e 'you know what you are doing' >&2); }
dpkg-deb -x "$deb" "$out/deb"
root=$out/root
mkdir "$root"
quiet_rpm --root "$root" --dbpath /var/lib/rpm --nodeps -i "$rpmfile" || fail "rpm -i into $root failed"
# Each file (and link) with its mode; the rpm database is rpm's own.
files_in() { (cd "$1" && find . -path ./var/lib/rpm -prune -o ! -type d -printf '%p %m\n' | sort); }
files_in "$out/deb" >"$out/deb-files"
files_in "$root" >"$out/rpm-files"
if ! diff -u "$out/deb-files" "$out/rpm-files"; then
    fail "the RPM installs other files or modes than the Debian package (- deb, + rpm)"
fi
[ -s "$out/rpm-files" ] || fail "the RPM installs nothing"
while read -r path _; do
    cmp -s "$out/deb/$path" "$root/$path" || fail "$path differs from the Debian package's"
done <"$out/rpm-files"
echo "installed: $(wc -l <"$out/rpm-files") files, each where the Debian package puts it, the same bytes"

quiet_rpm --root "$root" --dbpath /var/lib/rpm -e varnokloader || fail "rpm -e failed"
left=$(files_in "$root")
[ -z "$left" ] || fail "rpm -e left files behind: $left"
[ ! -e "$root/usr/share/doc/varnokloader" ] || fail "rpm -e left the documentation folder"
echo "removed: nothing of the package is left"

# Requirements: each is a shared library by soname, with or without a
# symbol version, or one of rpm's own (rpmlib(...), rtld(GNU_HASH)).
requires=$(quiet_rpm -qpR "$rpmfile")
echo "requires: $(tr '\n' ' ' <<<"$requires")"
other=$(grep -Ev '^(lib[^ ()]+\.so\.[0-9.]+\([A-Za-z0-9_.]*\)\(64bit\)|rpmlib\([A-Za-z]+\) <= [0-9.-]+|rtld\(GNU_HASH\))$' \
        <<<"$requires" || true)
[ -z "$other" ] || fail "requirements other than libraries by soname: $other"
# They are exactly what the programs link and use: the sonames they need
# and, per library, the symbol versions they reference.
needed=$(for program in "$out"/deb/usr/bin/*; do
    readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1()(64bit)/p'
    readelf -V "$program" | awk '/ File: / { for (i = 1; i < NF; i++) if ($i == "File:") file = $(i + 1) }
                                  / Name: / { print file "(" $3 ")(64bit)" }'
done | sort -u)
diff -u <(echo "$needed") <(grep '^lib' <<<"$requires" | sort -u) ||
    fail "the requirements are not the programs' libraries and symbol versions (- programs, + rpm)"

# The README's install section: the oldest glibc, Qt and C++ library the
# symbol versions allow, and each distribution's packages.
#   newest_of LIBRARY VERSION_PREFIX: the highest such version required
newest_of() {
    sed -n "s/^$1(\($2[0-9.]*\))(64bit)\$/\1/p" <<<"$requires" | sort -V | tail -1
}
glibc=$(newest_of 'libc\.so\.6' GLIBC_ | sed 's/^GLIBC_//')
qt=$(newest_of 'libQt6Core\.so\.6' Qt_ | sed 's/^Qt_//')
cxx=$(newest_of 'libstdc++\.so\.6' GLIBCXX_)
if [ -z "$glibc" ] || [ -z "$qt" ] || [ -z "$cxx" ]; then
    fail "no glibc, Qt or C++ library version among the requirements"
fi
for claim in "glibc $glibc or newer" "Qt $qt or newer" "($cxx)"; do
    grep -qF "$claim" "$readme" || fail "the README does not say «$claim»"
done
for distribution in ALT "RED OS" ROSA Fedora openSUSE; do
    grep -Eq "^ *\| $distribution \|" "$readme" || fail "the README has no row for $distribution"
done
echo "README: glibc $glibc, Qt $qt, $cxx; a row for each distribution"
echo "package $(basename "$rpmfile") ok"
