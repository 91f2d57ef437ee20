#!/usr/bin/env bash
# The build options are independent: every combination of -Dtools, -Dtests,
# -Dbench and -Dfuzz configures. And the library alone (all four off)
# configures and builds with nothing but GLib's development files visible
# to pkg-config, linking nothing but GLib and the C and C++ runtimes.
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

library_alone="-Dtools=false -Dtests=false -Dbench=disabled -Dfuzz=false"
# shellcheck disable=SC2086
PKG_CONFIG_LIBDIR=$pc_dir PKG_CONFIG_PATH='' \
    configure "$work/library" "$work/library.log" --werror $library_alone
ninja -C "$work/library" > "$work/library-build.log" 2>&1 || { tail -n 20 "$work/library-build.log" >&2; exit 1; }
library=$(find "$work/library/src" -type f -name 'liblens_correction.so.*.*' | head -n 1)
needed=$(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
for lib in $needed; do
    case $lib in
    libglib-2.0.so.* | libgobject-2.0.so.* | libgio-2.0.so.* | libstdc++.so.* | libm.so.* | libgcc_s.so.* | libc.so.*) ;;
    *) echo "FAIL: the library alone needs $lib" >&2; exit 1 ;;
    esac
done
echo "build options: the library alone builds with only these visible to pkg-config:$seen"
echo "build options: it needs ${needed% }"
