#!/usr/bin/env bash
# The build options are independent: every combination of -Dtools, -Dtests,
# -Dbench and -Dfuzz configures. And the library alone (all four off)
# configures and builds (release, --werror) with nothing but GLib's
# development files visible to pkg-config, linking nothing but GLib and the
# C and C++ runtimes; it installs the library's files and nothing else, and
# a program running a GLib main loop links with its pkg-config flags alone.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/lens-correction-build-options-XXXXXX")
trap 'rm -rf "$work"' EXIT

configure() { # build-dir log option...
    local dir=$1 log=$2
    shift 2
    if ! meson setup "$dir" "$source_dir" "$@" > "$log" 2>&1; then
        echo "FAIL: meson setup $*" >&2
        tail -n 20 "$log" >&2
        return 1
    fi
}

# Two at a time: each configuration runs the compiler checks once more.
combinations=()
for tools in true false; do
    for tests in true false; do
        for bench in enabled disabled; do
            for fuzz in true false; do
                combinations+=("-Dtools=$tools -Dtests=$tests -Dbench=$bench -Dfuzz=$fuzz")
            done
        done
    done
done
pids=()
for i in "${!combinations[@]}"; do
    # shellcheck disable=SC2086
    configure "$work/combination-$i" "$work/combination-$i.log" ${combinations[$i]} &
    pids+=($!)
    if (( ${#pids[@]} == 2 )); then
        wait "${pids[0]}" && wait "${pids[1]}" || exit 1
        pids=()
        rm -rf "$work"/combination-*/
    fi
done
for pid in "${pids[@]}"; do wait "$pid" || exit 1; done
echo "build options: all ${#combinations[@]} combinations of tools, tests, bench and fuzz configure"

# pkg-config sees GLib's three modules and what they require, nothing else.
pc_dir=$work/pkgconfig
mkdir -p "$pc_dir"
modules=(glib-2.0 gobject-2.0 gio-2.0)
seen=" "
while (( ${#modules[@]} > 0 )); do
    module=${modules[0]}
    modules=("${modules[@]:1}")
    [[ $seen == *" $module "* ]] && continue
    seen+="$module "
    ln -s "$(pkg-config --variable=pcfiledir "$module")/$module.pc" "$pc_dir/"
    # shellcheck disable=SC2207
    modules+=($(pkg-config --print-requires --print-requires-private "$module" | awk '{print $1}'))
done

# As a firmware build makes it: a release build, where the optimiser's
# warnings differ from those of the other builds, with --werror.
library_alone="-Dtools=false -Dtests=false -Dbench=disabled -Dfuzz=false"
# shellcheck disable=SC2086
PKG_CONFIG_LIBDIR=$pc_dir PKG_CONFIG_PATH='' \
    configure "$work/library" "$work/library.log" --buildtype=release --werror $library_alone
ninja -C "$work/library" > "$work/library-build.log" 2>&1 || { tail -n 20 "$work/library-build.log" >&2; exit 1; }
library=$(find "$work/library/src" -maxdepth 1 -type f -name 'liblens_correction.so.*.*' | head -n 1)
needed=$(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
for lib in $needed; do
    case $lib in
    libglib-2.0.so.* | libgobject-2.0.so.* | libgio-2.0.so.* | libstdc++.so.* | libm.so.* | libgcc_s.so.* | libc.so.*) ;;
    *) echo "FAIL: the library alone needs $lib" >&2; exit 1 ;;
    esac
done
echo "build options: the library alone builds with only these visible to pkg-config:$seen"
echo "build options: it needs ${needed% }"

# Installed, the library alone is the library, its header, its pkg-config
# file and its manual pages (one for the family, one for each function).
dest=$work/installed
DESTDIR=$dest meson install -C "$work/library" --no-rebuild --quiet > "$work/install.log" 2>&1 ||
    { tail -n 20 "$work/install.log" >&2; exit 1; }
prefix=$(meson introspect --buildoptions "$work/library" |
         python3 -c 'import json, sys; print(next(o["value"] for o in json.load(sys.stdin) if o["name"] == "prefix"))')
unexpected=$(cd "$dest$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | grep -Ev \
    '^(include/lens_correction\.h|lib/([^/]+/)?(liblens_correction\.so(\.[0-9.]+)?|pkgconfig/lens_correction\.pc)|share/man/man3/[a-z_]+\.3|share/doc/liblens_correction/examples/(example|camera_process)\.c)$' || true)
[ -z "$unexpected" ] || { echo "FAIL: the library alone installs what is not the library's:" >&2; echo "$unexpected" >&2; exit 1; }
for function in $(python3 "$source_dir/docs/exported_functions.py" "$source_dir/include/lens_correction.h"); do
    page=$dest$prefix/share/man/man3/$function.3
    grep -q "$function" <<<"$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)" ||
        { echo "FAIL: man -l $page does not show $function" >&2; exit 1; }
done
# The installed file with its prefix where it was installed to (a
# --define-variable would move GLib's too).
mkdir -p "$work/installed-pc"
sed "s|^prefix=.*|prefix=$dest$prefix|" "$(find "$dest$prefix" -name lens_correction.pc)" > "$work/installed-pc/lens_correction.pc"
# shellcheck disable=SC2046 # the flags are words
cc -std=c11 -Wall -Werror "$source_dir/tests/build/main_loop_program.c" -o "$work/main-loop-program" \
    $(PKG_CONFIG_PATH=$work/installed-pc pkg-config --cflags --libs lens_correction) ||
    { echo "FAIL: a program running a GLib main loop does not link with lens_correction's pkg-config flags" >&2; exit 1; }
echo "build options: the library alone installs only the library's files; a main-loop program links with its flags"

# A run of check-ARCH in which no test ran fails.
python3 "$source_dir/tests/build/test_summary_test.py"
