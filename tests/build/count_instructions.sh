#!/usr/bin/env bash
# Instructions per grid point of the transformation table, counted by
# qemu-user: with -singlestep every translated block is one instruction and
# -d exec,nochain logs each block it runs, so the log has one line per
# instruction executed. The count of 11 tables less that of 1, over 10
# tables' grid points. On x86-64 the same count agrees with callgrind's.
#
# Usage: count_instructions.sh                  every architecture built here
#        count_instructions.sh BUILD_DIR EMULATOR [EMULATOR_ARGUMENTS...]
#   e.g. count_instructions.sh build-arm64 qemu-aarch64
# Each kernel that the build has and the emulated processor runs gets a
# line, chosen through LC_TABLE_KERNEL.
set -euo pipefail

instructions() { # program mode tables emulator...
    local program=$1 mode=$2 tables=$3
    shift 3
    "$@" -singlestep -d exec,nochain -D /dev/stdout "$program" "$mode" "$tables" | grep -c '^Trace'
}

count_build() { # name build emulator...
    local name=$1 build=$2
    shift 2
    local program=$build/tests/build/table-repeat
    # A check of an architecture may have built only what its suites need.
    meson compile -C "$build" table-repeat > /dev/null || { echo "$name: $program does not build" >&2; return 1; }
    for kernel in avx2 sse4.2 neon scalar; do
        # table-repeat says "N grid points, kernel K": K is auto's choice
        # when this one cannot run.
        local said points line=""
        said=$(LC_TABLE_KERNEL=$kernel "$@" "$program" 0 1)
        [ "${said##* kernel }" = "$kernel" ] || continue
        points=${said%% *}
        for mode in 0 2; do
            local one eleven
            one=$(LC_TABLE_KERNEL=$kernel instructions "$program" "$mode" 1 "$@")
            eleven=$(LC_TABLE_KERNEL=$kernel instructions "$program" "$mode" 11 "$@")
            line="$line, mode $mode: $(awk "BEGIN { printf \"%.1f\", ($eleven - $one) / (10 * $points) }")"
        done
        echo "$name $kernel: instructions per grid point ($points grid points)${line}"
    done
}

if [ $# -gt 0 ]; then
    count_build "$1" "$@"
    exit
fi
cd "$(dirname "$0")/../.."
s390x=$PWD/build-s390x-sysroot
[ -d build ] && count_build x86-64 build qemu-x86_64
[ -d build-arm64 ] && count_build arm64 build-arm64 qemu-aarch64
[ -d build-armhf ] && count_build armhf build-armhf qemu-arm
[ -d build-s390x ] && count_build s390x build-s390x qemu-s390x -L /usr/s390x-linux-gnu \
    -E "LD_LIBRARY_PATH=$s390x/usr/lib/s390x-linux-gnu:$s390x/lib/s390x-linux-gnu"
exit 0
