#!/bin/sh
# Installs what is missing, checks the code's form (scripts/format.sh), builds,
# and runs every test: the plain build, the Debian package built from it,
# installed, used and removed (it changes the machine's packages for that
# while), the score and process tests under ThreadSanitizer, and all tests under
# AddressSanitizer with UndefinedBehaviorSanitizer but those through PipeWire
# (a minute of real time each run, run once in the plain build; one leaves a
# device open given up on inside SDL at exit). Exits non-zero when
# anything fails or a sanitizer reports.
set -eu

cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=$(nproc 2>/dev/null || echo 2)
BUILD=${LW_BUILD_ROOT:-$ROOT/build}

"$ROOT/scripts/install-deps.sh"

START=$(date +%s)
# Each step says how far into the run it starts, so that a slow one shows.
step() { printf '\n=== %s (at %d s) ===\n' "$*" $(($(date +%s) - START)); }

step "format"
# The house's form (scripts/format.sh formats); a second, before any build.
"$ROOT/scripts/format.sh" --check

step "build"
# Line tables only: the package strips the program anyway, and full debug
# information would make this the slowest build of the three.
cmake -S "$ROOT" -B "$BUILD/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
cmake --build "$BUILD/release" -j"$JOBS"
step "tests"
ctest --test-dir "$BUILD/release" --output-on-failure -j"$JOBS"
step "the Debian package: built from the release build, installed, used, removed"
LW_BUILD_ROOT="$BUILD" "$ROOT/scripts/check-package.sh"

step "thread sanitizer: score and processes"
# Line tables are enough for the sanitizers' reports, and far quicker to
# build than full debug information.
cmake -S "$ROOT" -B "$BUILD/tsan" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
    -DLW_CORE_ONLY=ON -DLW_BUILD_BENCH=OFF -DLW_SANITIZE=thread >/dev/null
cmake --build "$BUILD/tsan" -j"$JOBS"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir "$BUILD/tsan" --output-on-failure -j"$JOBS"

step "address and undefined-behaviour sanitizers: all tests"
cmake -S "$ROOT" -B "$BUILD/asan" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
    -DLW_BUILD_BENCH=OFF -DLW_SANITIZE=address,undefined >/dev/null
cmake --build "$BUILD/asan" -j"$JOBS"
ASAN_OPTIONS="halt_on_error=1 detect_leaks=1" \
UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp print_suppressions=0" \
    ctest --test-dir "$BUILD/asan" --output-on-failure -j"$JOBS" -LE pipewire

step "all tests passed"
