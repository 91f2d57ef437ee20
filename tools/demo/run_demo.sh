#!/usr/bin/env bash
# A tour of liblens_correction on the simulated camera: the start with its
# first-start takeover, the transformation table in modes 0 and 2, a
# corrected point, the field of view, a crop factor, and a client session
# whose change comes back as an update. Everything it starts it stops.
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

value() { sed -n "s/^$1=//p" "$2"; }

section() { printf '\n== %s\n' "$1"; }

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

section "Start"
echo "  configuration   $(value configuration "$work/sim.out")"
if [ "$(value first_start "$work/sim.out")" = yes ]; then
    echo "  first start     the sensor analysis's optical axis was taken over:" \
         "$(value optical_axis "$work/sim.out" | tr , ' ' | awk '{printf "(%s, %s), r %s", $1, $2, $3}')"
    echo "                  the file now records SensorAnalysisRead=$(sed -n 's/^SensorAnalysisRead=//p' "$(value configuration "$work/sim.out")")"
fi
"$tool" show "${offline[@]}" | sed -n '/^coefficients/,/^optical axis/p' | sed 's/^/  /'

section "Transformation table 1920x1080"
for mode in 0 2; do
    "$tool" table "${offline[@]}" --size 1920x1080 --mode "$mode" > "$work/table$mode.txt"
    "$tool" table "${offline[@]}" --size 1920x1080 --mode "$mode" --format svg --output "$out/table-mode$mode.svg"
    echo "  mode $mode: $(sed -n 's/^# grid //p' "$work/table$mode.txt")"
    awk '!/^#/ && ($1 == 0 && $2 == 0 || $1 == 480 && $2 == 256 || $1 == 1920 && $2 == 1088) {
             printf "    (%4d, %4d) -> (%4d, %4d)\n", $1, $2, $3, $4 }' "$work/table$mode.txt"
done
echo "  mode 2 margins: $("$tool" table "${offline[@]}" --mode 2 --margins | tr '\n' ' ')"

section "Corrected point, field of view, crop factor"
eval "$("$tool" point "${offline[@]}" 1230 540)"
echo "  pixel (1230, 540) corrects to ($x, $y) once the 1920x1080 table is computed ($state, as in the README)"
eval "$("$tool" point "${offline[@]}" --before-table 1230 540)"
echo "  the same pixel in a process that has computed no table yet: ($x, $y) ($state)"
eval "$("$tool" fov "${offline[@]}" --mode 2 100 60)"
printf '  a 100 x 60 degree lens gives %.2f x %.2f degrees in mode 2\n' "$hfov" "$vfov"
eval "$("$tool" crop-factor "${offline[@]}" 1 0 0.12 -0.01)"
printf '  coefficients (1, 0, 0.12, -0.01) need a crop factor of %.4f\n' "$crop_factor"

section "Client session"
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

section "Lens engineering"
eval "$("$tool" check "${offline[@]}" |
      grep -E '^(one_to_one|fold_radius|corner_radius|crop_factor_alignment[01]_steps|hw_frac_bits|word_m..|position_m..)=')"
echo "  check: one-to-one $one_to_one (r*k(r) turns at radius $fold_radius, farthest corner at $corner_radius);" \
     "crop factor converges in $crop_factor_alignment0_steps and $crop_factor_alignment1_steps steps;" \
     "the 16-bit table words hold $word_min .. $word_max pixels (HWFracBits $hw_frac_bits)," \
     "the table's positions span $position_min .. $position_max"
folding=$("$tool" check "${offline[@]}" 1 0 -0.1 0 2>/dev/null | sed -n 's/^fold_pixel=//p' || true)
echo "  check 1 0 -0.1 0: folds the image over at pixel ($folding)"
eval "$("$tool" table "${offline[@]}" --accuracy | grep -E '^(largest_deviation|mean_deviation|interpolation_largest_deviation)=')"
echo "  table --accuracy: largest $largest_deviation px, mean $mean_deviation px" \
     "(interpolation alone: largest $interpolation_largest_deviation px)"
"$tool" preview "${offline[@]}" --grid "$(dirname "$0")/../../data/checkerboard.png" "$out/preview.png"
echo "  preview of the checkerboard: $out/preview.png"
echo "  import-ptlens 0.01 -0.05 0: $("$tool" import-ptlens "${offline[@]}" --dry-run 0.01 -0.05 0 | tr '\n' ' ')"

section "Pictures"
echo "  $out/table-mode0.svg"
echo "  $out/table-mode2.svg"
