#!/usr/bin/env bash
# -Dfixmath=system: the library builds and links against a platform
# fixed-point library found through pkg-config as libfixmath, here a
# stand-in built for the test (stand_in_fixmath.c); the library then
# defines none of the fixed-point symbols itself and takes them from it at
# run time.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/lens-correction-system-fixmath-XXXXXX")
trap 'rm -rf "$work"' EXIT
symbols="fx_sqrtx fx_sinx fx_cosx fx_atanx fx_xtod_tab fx_xtof_tab"

platform=$work/platform
mkdir -p "$platform"
cc -std=c11 -O2 -fPIC -shared -Wl,-soname,libfixmath.so.1 -o "$platform/libfixmath.so.1" \
    "$source_dir/tests/build/stand_in_fixmath.c" -lm
ln -s libfixmath.so.1 "$platform/libfixmath.so"
cat > "$platform/libfixmath.pc" <<PC
libdir=$platform
Name: libfixmath
Description: stand-in fixed-point math library
Version: 1.0
Libs: -L\${libdir} -lfixmath
Cflags:
PC

PKG_CONFIG_PATH=$platform meson setup "$work/build" "$source_dir" --werror -Dfixmath=system \
    -Dtools=false -Dtests=false -Dbench=disabled -Dfuzz=false > "$work/setup.log" 2>&1 ||
    { tail -n 20 "$work/setup.log" >&2; exit 1; }
ninja -C "$work/build" > "$work/build.log" 2>&1 || { tail -n 20 "$work/build.log" >&2; exit 1; }
library=$(find "$work/build/src" -maxdepth 1 -type f -name 'liblens_correction.so.*.*' | head -n 1)

grep -q 'NEEDED.*\[libfixmath.so.1\]' <<<"$(readelf -d "$library")" ||
    { echo "FAIL: the library does not link libfixmath" >&2; exit 1; }
for symbol in $symbols; do
    readelf --dyn-syms --wide "$library" | awk -v s="$symbol" '$8 == s && $7 == "UND" { found = 1 } END { exit !found }' ||
        { echo "FAIL: the library does not take $symbol from libfixmath" >&2; exit 1; }
done
grep -q 'libfixmath' "$work/build/meson-private/lens_correction.pc" ||
    { echo "FAIL: lens_correction.pc does not require libfixmath" >&2; exit 1; }

# A C program that reaches the conversion table through the library.
cat > "$work/crop_factor.c" <<'C'
#include "lens_correction.h"
#include <stdio.h>
int main(void) {
    lens_correction_init_table(1920, 1080);
    printf("%g\n", lens_correction_calculate_crop_factor(1.0, 0.0, 0.0, 0.0));
    return 0;
}
C
cc -std=c11 -I"$source_dir/include" -o "$work/crop_factor" "$work/crop_factor.c" -L"$(dirname "$library")" \
    -llens_correction
result=$(LD_LIBRARY_PATH=$platform:$(dirname "$library") "$work/crop_factor")
[ "$result" = 1 ] || { echo "FAIL: the program printed '$result', not 1" >&2; exit 1; }
echo "fixmath=system: the library builds against a stand-in libfixmath and takes $symbols from it"
