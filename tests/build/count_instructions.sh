#!/usr/bin/env bash
# Instructions per grid point of the transformation table, counted by
# qemu-user: with -singlestep every translated block is one instruction and
# -d exec,nochain logs each block it runs, so the log has one line per
# instruction executed. The count of 11 tables less that of 1, over 10
# tables' grid points. On x86-64 the same count agrees with callgrind's.
#
# Usage: count_instructions.sh BUILD_DIR EMULATOR [EMULATOR_ARGUMENTS...]
#   e.g. count_instructions.sh build-arm64 qemu-aarch64
#        count_instructions.sh build qemu-x86_64
set -euo pipefail
build=${1:?usage: count_instructions.sh BUILD_DIR EMULATOR [ARGUMENTS...]}
shift
program=$build/tests/build/table-repeat
[ -x "$program" ] || { echo "$program is not built" >&2; exit 1; }

instructions() { # mode tables emulator...
    local mode=$1 tables=$2
    shift 2
    "$@" -singlestep -d exec,nochain -D /dev/stdout "$program" "$mode" "$tables" | grep -c '^Trace'
}
for mode in 0 2; do
    one=$(instructions "$mode" 1 "$@")
    eleven=$(instructions "$mode" 11 "$@")
    points=$("$@" "$program" "$mode" 1 | sed -n 's/ grid points//p')
    echo "mode $mode: $(( (eleven - one) / (10 * points) )) instructions per grid point ($points grid points)"
done
