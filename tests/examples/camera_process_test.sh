#!/bin/sh
# The shipped camera process against the simulated camera: it computes its
# table, follows the service to mode 2 with the automatic coefficients its
# lens control fed (no warning of unset ones), shows the service's reason
# when a mode is refused, and without its lens control meets the warning of
# unset automatic coefficients. With a command after the two programs
# (valgrind and its options) the process runs under it, the first case
# only.
#   camera_process_test.sh SIMULATOR CAMERA_PROCESS [WRAPPER...]
set -u
sim=$1 example=$2
shift 2
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

fail() {
    echo "FAIL: $1" >&2
    echo "--- standard output" >&2; cat "$out" >&2
    echo "--- standard error" >&2; cat "$err" >&2
    exit 1
}

run() {
    "$sim" --exec "$@" >"$out" 2>"$err"
    status=$?
    # A machine that refuses a private mount namespace cannot run the camera.
    if grep -q "cannot create a private mount namespace" "$err"; then
        echo "SKIP: $(cat "$err")"
        exit 77
    fi
}

has() { grep -qF -- "$2" "$1"; }

run "$@" "$example" --request-mode 2
[ "$status" -eq 0 ] || fail "exit status $status with --request-mode 2"
has "$out" "mode 0: table 1920x1080 computed, pixel (0, 0) maps to (0, 0)" || fail "no mode-0 table"
has "$out" "update: the service announces mode 2" || fail "no update"
has "$out" "mode 2: table 1920x1080 computed, pixel (0, 0) maps to (81, 45), margins top 0 bottom -142 left 0 right -133" ||
    fail "no corrected mode-2 table"
! has "$err" "nothing has set" || fail "the fed automatic coefficients counted as unset"
[ $# -eq 0 ] || exit 0

run "$example" --request-mode 7
[ "$status" -eq 1 ] || fail "exit status $status with a refused mode"
has "$err" "camera_process: mode 7 not set: com.quib.LensCorrection.Error.InvalidValue: mode 7 is not 0, 1 or 2" ||
    fail "the service's reason not read through lens_correction_client_last_error"
has "$err" "error: lens_correction_client_set_mode: com.quib.LensCorrection.Error.InvalidValue: mode 7 is not 0, 1 or 2" ||
    fail "the refused call not logged"

run "$example" --request-mode 2 --without-lens-control
[ "$status" -eq 0 ] || fail "exit status $status without the lens control"
has "$out" "mode 2: table 1920x1080 computed, pixel (0, 0) maps to (0, 0), margins top 0 bottom 0 left 0 right 0" ||
    fail "not the identity without the lens control"
[ "$(grep -c "warning: lens_correction_calculate_transformation_table: mode 2 computes with the automatic coefficients, which nothing has set in this process" "$err")" -eq 1 ] ||
    fail "not one warning of the unset automatic coefficients"
echo "PASS"
