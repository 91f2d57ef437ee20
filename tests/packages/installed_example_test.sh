#!/usr/bin/env bash
# The packages as an integrator uses them: unpacked into a throw-away
# directory (never installed on the machine), their documentation there, the
# README's example as packaged compiled against what they hold through
# pkg-config, and run under the packaged lens-correction-sim --exec with the
# packaged sample camera; then the installed tests of the tests package,
# as gnome-desktop-testing-runner runs them on a camera, against the
# unpacked packages.
#
# Usage: installed_example_test.sh DEB_DIR
set -euo pipefail

deb_dir=$(cd "${1:?usage: installed_example_test.sh DEB_DIR}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/lens-correction-packages-XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "installed_example_test: $*" >&2
    exit 1
}

root=$work/root
for package in liblens-correction1 liblens-correction-dev lens-correction-tools liblens-correction-tests; do
    debs=("$deb_dir/${package}"_*.deb)
    [ -f "${debs[0]}" ] || fail "no $package package in $deb_dir"
    dpkg-deb -x "${debs[0]}" "$root"
done

triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=$root/usr/lib/$triplet
for file in usr/include/lens_correction.h "usr/lib/$triplet/pkgconfig/lens_correction.pc" \
            usr/share/man/man3/liblens_correction.3.gz usr/share/man/man1/lens-correction.1.gz \
            usr/share/man/man1/lens-correction-sim.1.gz usr/share/dbus-1/system.d/com.quib.LensCorrection.conf \
            usr/share/dbus-1/interfaces/com.quib.LensCorrection.xml; do
    [ -e "$root/$file" ] || fail "the packages hold no /$file"
done

# The development package's documentation: the README, the documents, the
# example, and a manual page for every exported function.
doc=$root/usr/share/doc/liblens-correction-dev
for name in README.md $(cd "$source_dir/docs" && ls -- *.md) examples/example.c html/index.html; do
    compgen -G "$doc/$name*" > /dev/null || fail "the development package holds no /usr/share/doc/liblens-correction-dev/$name"
done
for function in $(python3 "$source_dir/docs/exported_functions.py" "$source_dir/include/lens_correction.h"); do
    page=$root/usr/share/man/man3/$function.3.gz
    if [ ! -f "$page" ] || [ -L "$page" ]; then fail "/usr/share/man/man3/$function.3.gz is not a page of its own"; fi
    grep -qE "^ +$function - " <<<"$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)" ||
        fail "man -l /usr/share/man/man3/$function.3.gz does not name $function"
done

# The packaged pkg-config file with its prefix in the unpacked tree (a
# --define-variable would move GLib's, which it requires, there too).
mkdir -p "$work/pkgconfig"
sed "s|^prefix=.*|prefix=$root/usr|" "$libdir/pkgconfig/lens_correction.pc" > "$work/pkgconfig/lens_correction.pc"
flags=$(PKG_CONFIG_PATH=$work/pkgconfig pkg-config --cflags --libs lens_correction)
# shellcheck disable=SC2086 # the flags are words
cc -std=c11 -Wall -Werror "$doc/examples/example.c" $flags -o "$work/example"
# A program that runs a GLib main loop for its callbacks links with them too.
# shellcheck disable=SC2086
cc -std=c11 -Wall -Werror "$source_dir/tests/build/main_loop_program.c" $flags -o "$work/main-loop-program" ||
    fail "a program running a GLib main loop does not link with lens_correction's pkg-config flags"

# The packaged camera, copied so that the run leaves the unpacked tree as it was.
cp -r "$root/usr/share/lens_correction/camera" "$work/camera"
sim=$root/usr/bin/lens-correction-sim
version=$(LD_LIBRARY_PATH=$libdir "$sim" --version)
[ "$version" = "lens-correction-sim (liblens_correction) $(dpkg-parsechangelog -l "$source_dir/debian/changelog" -SVersion)" ] ||
    fail "lens-correction-sim --version says '$version'"

if ! output=$(LD_LIBRARY_PATH=$libdir "$sim" --root "$work/camera" --exec "$work/example" 2>"$work/err"); then
    cat "$work/err" >&2
    fail "the example failed under lens-correction-sim --exec"
fi
echo "$output"
grep -qx 'pixel (1230, 540) corrects to (1304, 541)' <<<"$output" || fail "the example printed no corrected point"
# It ran on the packaged library, not on one of the machine's. What ldd
# lists decides, not its status: on a loaded machine it has been seen to
# exit with 1 after listing every library, and the pipe's status failed
# the check.
grep -q "$libdir/liblens_correction.so.1" <<<"$(LD_LIBRARY_PATH=$libdir ldd "$work/example")" ||
    fail "the example did not load the packaged library"
echo "installed_example_test: the packaged example prints its corrected point"

# The installed tests. Their .test files name the programs at their
# installed paths: copies of them name the unpacked ones, which find the
# packaged simulator and camera beside them in the same tree.
tests=$work/share/installed-tests/liblens_correction
mkdir -p "$tests"
for test in "$root"/usr/share/installed-tests/liblens_correction/*.test; do
    [ -f "$test" ] || fail "the tests package holds no .test file"
    sed "s|/usr/libexec/installed-tests/|$root/usr/libexec/installed-tests/|g" "$test" > "$tests/${test##*/}"
done
grep -q "$libdir/liblens_correction.so.1" <<<"$(LD_LIBRARY_PATH=$libdir ldd \
    "$root/usr/libexec/installed-tests/liblens_correction/client-session")" ||
    fail "the installed tests do not load the packaged library"
LD_LIBRARY_PATH=$libdir gnome-desktop-testing-runner -d "$work/share" liblens_correction ||
    fail "the installed tests failed against the packages"
echo "installed_example_test: the installed tests pass against the packages"
