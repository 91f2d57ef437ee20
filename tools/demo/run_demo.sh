#!/usr/bin/env bash
# A tour of liblens_correction on the simulated camera: the start with its
# first-start takeover, the transformation table in modes 0 and 2, a
# corrected point, the field of view, a crop factor, and a client session
# whose change comes back as an update. Every section names the mode it
# computes in, and a line under each figure says what it means. Everything
# it starts it stops.
#
# Usage: run_demo.sh BUILD_DIR [OUTPUT_DIR]   (OUTPUT_DIR default BUILD_DIR/demo)
set -euo pipefail

build=$(cd "${1:?usage: run_demo.sh BUILD_DIR [OUTPUT_DIR]}" && pwd)
out=${2:-$build/demo}
# A cross build's test suite names launchers that run them emulated.
tool=${LC_DEMO_TOOL:-$build/tools/lens-correction}
sim=${LC_DEMO_SIM:-$build/tools/lens-correction-sim/lens-correction-sim}
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/lens-correction-demo-XXXXXX")
sim_pid=
monitor_pid=

stop() {
    [ -n "$monitor_pid" ] && kill "$monitor_pid" 2>/dev/null && wait "$monitor_pid" 2>/dev/null
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$work"
}
trap stop EXIT

fail() {
    echo "demo: $*" >&2
    [ -s "$work/sim.err" ] && sed 's/^/  sim: /' "$work/sim.err" >&2
    exit 1
}

# Waits for a line in a file that a background process writes.
wait_for_line() { # file line pid
    until grep -qx "$2" "$1" 2>/dev/null; do
        kill -0 "$3" 2>/dev/null || fail "$(basename "$1" .out) ended before '$2'"
        sleep 0.05
    done
}

value() { sed -n "s/^$1=//p" "${2:--}"; }

section() { printf '\n== %s\n' "$1"; }

# What a figure means, under it.
explain() { printf '     %s\n' "$@"; }

# The mode the camera's configuration holds now.
camera_mode() { "$tool" show "${offline[@]}" | sed -n 's/^mode  *//p'; }

# --- The simulated camera, on a private bus of its own -------------------
"$sim" > "$work/sim.out" 2> "$work/sim.err" &
sim_pid=$!
wait_for_line "$work/sim.out" ready "$sim_pid"
root=$(value root "$work/sim.out")
export DBUS_SYSTEM_BUS_ADDRESS=$(value bus "$work/sim.out")
offline=(--root "$root" --block-type "$(value block_type "$work/sim.out")")

echo "liblens_correction demo on a simulated camera"
echo "  camera root     $root (a copy of the sample camera)"
echo "  private bus     $DBUS_SYSTEM_BUS_ADDRESS"

mode=$(camera_mode)
section "Start (mode $mode, the configuration's)"
echo "  configuration   $(value configuration "$work/sim.out")"
if [ "$(value first_start "$work/sim.out")" = yes ]; then
    echo "  first start     the sensor analysis's optical axis was taken over:" \
         "$(value optical_axis "$work/sim.out" | tr , ' ' | awk '{printf "(%s, %s), r %s", $1, $2, $3}')"
    echo "                  the file now records SensorAnalysisRead=$(sed -n 's/^SensorAnalysisRead=//p' "$(value configuration "$work/sim.out")")"
fi
"$tool" show "${offline[@]}" | sed -n '/^fixed point/p; /^coefficients/,/^optical axis/p' | sed 's/^/  /'
configuration=$(value configuration "$work/sim.out")
frac_bits=$(sed -n 's/^MathFracBits=//p' "$configuration")
file_c3=$(sed -n 's/^c3=//p' "$configuration")
explain "the file says c3=$file_c3; the library holds values in fixed point with MathFracBits $frac_bits" \
        "$(awk -v v="$file_c3" -v f="$frac_bits" 'BEGIN { one = 2 ^ f; q = int(v * one + 0.5);
             printf "fractional bits: %s x %d = %.2f rounds to %d, which is %.10f", v, one, v * one, q, q / one }')"

section "Transformation table 1920x1080 (modes 0 and 2; the configuration's is $mode)"
for table_mode in 0 2; do
    "$tool" table "${offline[@]}" --size 1920x1080 --mode "$table_mode" > "$work/table$table_mode.txt"
    "$tool" table "${offline[@]}" --size 1920x1080 --mode "$table_mode" --format svg \
        --output "$out/table-mode$table_mode.svg" > /dev/null
    echo "  mode $table_mode: $(sed -n 's/^# grid //p' "$work/table$table_mode.txt")"
    awk '!/^#/ && ($1 == 0 && $2 == 0 || $1 == 480 && $2 == 256 || $1 == 1920 && $2 == 1088) {
             printf "    (%4d, %4d) -> (%4d, %4d)\n", $1, $2, $3, $4 }' "$work/table$table_mode.txt"
    case $table_mode in
    0) explain "mode 0: the current coefficients; each line is a grid point and the position the model maps it to" \
               "(1920, 1088) is the last grid point: the grid has a column and a row at or past the picture's" \
               "right and bottom edges, and 1080 is no multiple of 32, so its last row lies at y = 1088" ;;
    2) explain "mode 2: the automatic coefficients (the tool takes the current ones unless --auto gives others)," \
               "scaled by the crop factor, which maps the corner (0, 0) inside the picture" ;;
    esac
done
margins=$("$tool" table "${offline[@]}" --mode 2 --margins)
echo "  mode 2 margins: $(tr '\n' ' ' <<<"$margins")"
explain "how far the mapped points where the axis's row and column meet the edges lie outside the picture:" \
        "bottom_margin=$(value bottom_margin <<<"$margins") puts the bottom one $(( -$(value bottom_margin <<<"$margins") )) pixels inside it" \
        "(top and left are 0 when inside, never negative; bottom and right are negative when inside)"

section "Corrected point (mode $mode), field of view (mode 2), crop factor"
eval "$("$tool" point "${offline[@]}" 1230 540)"
echo "  pixel (1230, 540) corrects to ($x, $y) once the 1920x1080 table is computed ($state, as in the README)"
eval "$("$tool" point "${offline[@]}" --before-table 1230 540)"
echo "  the same pixel in a process that has computed no table yet: ($x, $y) ($state)"
eval "$("$tool" fov "${offline[@]}" --mode 2 100 60)"
printf '  a 100 x 60 degree lens gives %.2f x %.2f degrees in mode 2\n' "$hfov" "$vfov"
eval "$("$tool" crop-factor "${offline[@]}" 1 0 0.12 -0.01)"
printf '  coefficients (1, 0, 0.12, -0.01) need a crop factor of %.4f\n' "$crop_factor"
explain "the crop factor is the scale that keeps the alignment radius in place, whatever the mode"

section "Client session (the service switches the camera from mode $mode to 2, and back)"
"$tool" monitor --count 1 > "$work/monitor.out" 2> "$work/monitor.err" &
monitor_pid=$!
wait_for_line "$work/monitor.err" listening "$monitor_pid"
echo "  a callback is registered for LensCorrectionUpdated"
echo "  before:   $("$tool" client get-parameters | tr '\n' ' ')"
"$tool" client set-mode 2
echo "  SetMode 2 sent"
wait "$monitor_pid" || fail "the monitor failed"
monitor_pid=
echo "  update:   $(cat "$work/monitor.out")"
echo "  after:    $("$tool" client get-parameters | tr '\n' ' ')"
"$tool" client set-mode "$mode"
echo "  SetMode $mode sent: the camera is back in mode $mode for the sections below"

section "Lens engineering (mode $(camera_mode), the configuration's)"
eval "$("$tool" check "${offline[@]}" |
      grep -E '^(one_to_one|fold_radius|corner_radius|crop_factor_alignment[01]_steps|hw_frac_bits|word_m..|position_m..)=')"
echo "  check: one-to-one $one_to_one (r*k(r) turns at radius $fold_radius, farthest corner at $corner_radius);" \
     "crop factor converges in $crop_factor_alignment0_steps and $crop_factor_alignment1_steps steps;" \
     "the 16-bit table words hold $word_min .. $word_max pixels (HWFracBits $hw_frac_bits)," \
     "the table's positions span $position_min .. $position_max"
explain "radii are in units of half the smaller side (540 pixels): r*k(r) first turns back at $fold_radius," \
        "past the farthest corner at $corner_radius, so the mapping is one-to-one over the whole picture" \
        "the crop factor's iteration (at most 100 steps) converges in $crop_factor_alignment0_steps steps for alignment 0" \
        "(the top edge kept in place) and in $crop_factor_alignment1_steps for alignment 1 (the left edge)"
folding=$("$tool" check "${offline[@]}" 1 0 -0.1 0 2>/dev/null | sed -n 's/^fold_pixel=//p' || true)
echo "  check 1 0 -0.1 0: folds the image over at pixel ($folding)"
eval "$("$tool" table "${offline[@]}" --accuracy | grep -E '^(largest_deviation|mean_deviation|interpolation_largest_deviation)=')"
echo "  table --accuracy: largest $largest_deviation px, mean $mean_deviation px" \
     "(interpolation alone: largest $interpolation_largest_deviation px)"
"$tool" preview "${offline[@]}" --grid "$(dirname "$0")/../../data/checkerboard.png" "$out/preview.png" > /dev/null
echo "  preview of the checkerboard: $out/preview.png"
echo "  import-ptlens 0.01 -0.05 0: $("$tool" import-ptlens "${offline[@]}" --dry-run 0.01 -0.05 0 | tr '\n' ' ')"

section "Pictures"
echo "  $out/table-mode0.svg"
echo "  $out/table-mode2.svg"
