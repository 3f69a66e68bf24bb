#!/usr/bin/env bash
# The project's one entry point: ./run.sh COMMAND (see README.md).
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"

JOBS=$(nproc)
BASE_PACKAGES=(cmake make g++ pkg-config qtbase5-dev libgtest-dev libgmock-dev googletest libbenchmark-dev)
# The peer the exchange benchmarks are compared with, and the instruction counter.
BENCH_PACKAGES=(libmodbus-dev valgrind)

ARM_PACKAGES=(cmake make file qemu-user qemu-user-binfmt g++-arm-linux-gnueabihf qtbase5-dev-tools
              qtbase5-dev:armhf libgtest-dev:armhf libgmock-dev:armhf)
# dpkg-shlibdeps (dpkg-dev) works out the packages' dependencies.
PACKAGE_PACKAGES=(dpkg-dev file binutils)
# The sanitizer runtimes (libasan, libubsan) come with g++ itself.
ASAN_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
# libFuzzer and clang's sanitizer runtimes are in libclang-rt-14-dev.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
FUZZ_TARGETS=(fuzz_answer fuzz_address fuzz_write)
# Coverage instrumentation for the libraries under test; the targets link the
# fuzzer itself (tests/fuzz/CMakeLists.txt).
FUZZ_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian packages that are absent, and only those, so a second run
# installs nothing and needs no network. A plain name means the build machine's
# own architecture (or "all"); "name:armhf" means that architecture: dpkg-query
# on a plain name also answers for a foreign copy, which is not the one wanted.
need_packages() {
    local missing=() pkg arch native
    native=$(dpkg --print-architecture)
    for pkg in "$@"; do
        arch=$native
        [[ $pkg == *:* ]] && arch=${pkg##*:}
        dpkg-query -W -f='${Status} ${Architecture}\n' "$pkg" 2>/dev/null \
            | grep -qE "^install ok installed ($arch|all)\$" || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "run.sh: installing ${missing[*]}"
    as_root apt-get update
    # Multiarch packages must match their native twins version for version, so
    # apt may want to take packages away to install a foreign one; that would
    # pull the ground from under every other build on this machine.
    local removals
    removals=$(as_root apt-get install -s --no-install-recommends "${missing[@]}" | sed -n 's/^Remv //p')
    if [ -n "$removals" ]; then
        echo "run.sh: not installing: apt would remove:" >&2
        echo "$removals" >&2
        exit 1
    fi
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# need_architecture ARCH: lets dpkg and apt install packages built for ARCH.
need_architecture() {
    dpkg --print-foreign-architectures | grep -qx "$1" && return 0
    echo "run.sh: adding the $1 architecture"
    as_root dpkg --add-architecture "$1"
}

# need_binfmt NAME: lets the kernel start foreign programs through qemu, as
# tests that spawn one of our programs need. qemu-user-binfmt ships the entry
# (/usr/lib/binfmt.d/NAME.conf) but does not register it when it believes it
# runs in a container, so it is registered here.
need_binfmt() {
    local dir=/proc/sys/fs/binfmt_misc
    [ -e "$dir/$1" ] && return 0
    [ -e "$dir/register" ] || as_root mount -t binfmt_misc binfmt_misc "$dir"
    echo "run.sh: registering $1 with binfmt_misc"
    as_root sh -c "cat /usr/lib/binfmt.d/$1.conf > $dir/register"
}

# build DIR [cmake options...]: configures DIR once, then builds everything in it.
build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" "$@"
    cmake --build "$dir" -j "$JOBS"
}

cmd_test() {
    need_packages "${BASE_PACKAGES[@]}"
    build build
    ctest --test-dir build --output-on-failure -j "$JOBS"
}

# The embedded default: the hostlink program's demo, a simulated PLC in the
# same process written and read back through the plugin. Builds only the
# program and the plugin it loads.
cmd_demo() {
    need_packages "${BASE_PACKAGES[@]}"
    cmake -S . -B build
    cmake --build build -j "$JOBS" --target hostlink
    build/bin/hostlink demo "$@"
}

# The benchmark tables (bench/bench.sh): exchanges and CPU of the plugin
# against the simulated PLC beside a floor and libmodbus, instructions per
# item under callgrind, resident size after many items. A Release build of
# its own, so that the figures are those of optimised code.
cmd_bench() {
    need_packages "${BASE_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
    build build-bench -DCMAKE_BUILD_TYPE=Release
    bench/bench.sh build-bench
}

# run_suite DIR: the whole suite of DIR; a test that did not run (a skip, a
# missing program) fails the command, since these builds exist to run it all.
# A test that hangs (under emulation, say) is stopped after five minutes
# rather than after ctest's default of 25.
run_suite() {
    local log=$1/ctest.log
    ctest --test-dir "$1" --output-on-failure --no-tests=error --timeout 300 -j "$JOBS" 2>&1 | tee "$log"
    if grep -q '^The following tests did not run' "$log"; then
        echo "run.sh: some tests did not run in $1" >&2
        exit 1
    fi
}

cmd_test_arm() {
    need_architecture armhf
    need_packages "${ARM_PACKAGES[@]}"
    need_binfmt qemu-arm
    build build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake -DHOSTLINK_BUILD_BENCH=OFF
    if [ -f plugin/CMakeLists.txt ]; then
        local plugin=build-arm/lib/libOmronHostlink.so kind
        kind=$(file -b "$plugin")
        echo "run.sh: $plugin: $kind"
        [[ $kind == "ELF 32-bit LSB shared object, ARM, EABI5"* ]] || { echo "run.sh: $plugin is no armhf shared object" >&2; exit 1; }
    fi
    run_suite build-arm
}

cmd_test_asan() {
    need_packages "${BASE_PACKAGES[@]}"
    # Exported before the build too: gtest_discover_tests runs every test
    # program once at build time to list its tests.
    export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    build build-asan -DHOSTLINK_BUILD_BENCH=OFF \
        -DCMAKE_CXX_FLAGS="$ASAN_FLAGS" \
        -DCMAKE_EXE_LINKER_FLAGS="$ASAN_FLAGS" \
        -DCMAKE_SHARED_LINKER_FLAGS="$ASAN_FLAGS" \
        -DCMAKE_MODULE_LINKER_FLAGS="$ASAN_FLAGS"
    run_suite build-asan
}

# fuzz [SECONDS]: every fuzz target for SECONDS (default 60), all at once.
# New inputs go to build-fuzz/corpus/; the seeds in tests/fuzz/corpus/ are
# only read. A crash or a failed property leaves its input in
# build-fuzz/artifacts/ and fails the command.
cmd_fuzz() {
    local seconds=${1:-60} target failed=0
    need_packages "${BASE_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -DHOSTLINK_FUZZ=ON -DHOSTLINK_BUILD_BENCH=OFF \
        -DCMAKE_CXX_FLAGS="$FUZZ_FLAGS"
    cmake --build build-fuzz -j "$JOBS" --target hostlink_fuzz
    mkdir -p build-fuzz/artifacts
    declare -A pids
    for target in "${FUZZ_TARGETS[@]}"; do
        mkdir -p "build-fuzz/corpus/$target"
        "build-fuzz/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
            -artifact_prefix="build-fuzz/artifacts/$target-" \
            "build-fuzz/corpus/$target" "tests/fuzz/corpus/$target" >"build-fuzz/$target.log" 2>&1 &
        pids[$target]=$!
    done
    for target in "${FUZZ_TARGETS[@]}"; do
        if wait "${pids[$target]}"; then
            echo "run.sh: $target: $(sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/$target.log") executions in ${seconds} s"
        else
            failed=1
            tail -n 40 "build-fuzz/$target.log" >&2
            echo "run.sh: $target failed; its log is build-fuzz/$target.log" >&2
        fi
    done
    return $failed
}

# The Debian packages for amd64 and armhf, from Release builds without tests
# into build-pkg/ and build-pkg-arm/, put into dist/ and then checked as
# installed into a scratch root.
# soak [SECONDS [SEED]]: the loaded plugin against a simulated PLC that
# misbehaves at random, for SECONDS (default 120); the seed it prints repeats
# a run. A wrong value, a wrong outcome or a leak fails the command.
cmd_soak() {
    local seconds=${1:-120}
    need_packages "${BASE_PACKAGES[@]}"
    build build
    build/bin/hostlink_soak "$seconds" ${2:+"$2"}
}

# test-valgrind: the end-to-end test programs (the plugin loaded from its
# file, driven against the simulated PLC) under memcheck; a memory error or a
# definite leak fails the command. Each program's report is in build/valgrind/.
cmd_test_valgrind() {
    local program name failed=0
    need_packages "${BASE_PACKAGES[@]}" valgrind
    build build
    mkdir -p build/valgrind
    for program in build/tests/plugin_*_tests build/tests/cli_tests; do
        [ -x "$program" ] || continue
        name=$(basename "$program")
        if valgrind --tool=memcheck --leak-check=full --errors-for-leak-kinds=definite --error-exitcode=1 \
            --suppressions=tests/valgrind.supp --log-file="build/valgrind/$name.log" \
            "$program" >"build/valgrind/$name.out" 2>&1; then
            echo "run.sh: valgrind $name: $(grep -m1 -o 'ERROR SUMMARY: [0-9]* errors' "build/valgrind/$name.log"), $(grep -m1 -o 'definitely lost: .*' "build/valgrind/$name.log")"
        else
            failed=1
            tail -n 30 "build/valgrind/$name.out" "build/valgrind/$name.log" >&2
            echo "run.sh: valgrind $name failed; see build/valgrind/$name.log" >&2
        fi
    done
    return $failed
}

cmd_package() {
    need_architecture armhf
    need_packages "${BASE_PACKAGES[@]}" "${ARM_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
    local options=(-DCMAKE_BUILD_TYPE=Release -DHOSTLINK_BUILD_TESTS=OFF -DHOSTLINK_BUILD_BENCH=OFF)
    build build-pkg "${options[@]}"
    build build-pkg-arm -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake "${options[@]}"
    mkdir -p dist
    rm -f dist/omron-hostlink_*.deb
    local dist=$PWD/dist dir debs=() deb log
    for dir in build-pkg build-pkg-arm; do
        log=$(cd "$dir" && cpack -G DEB -D CPACK_OUTPUT_FILE_PREFIX="$dist")
        echo "$log"
        deb=$(sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' <<<"$log")
        [ -f "$deb" ] || { echo "run.sh: cpack in $dir made no package" >&2; exit 1; }
        debs+=("dist/${deb##*/}")
    done
    for deb in "${debs[@]}"; do
        echo
        echo "$deb: $(dpkg-deb -f "$deb" Package Version Architecture | paste -sd ' ')"
        echo "  Depends: $(dpkg-deb -f "$deb" Depends)"
        dpkg-deb -c "$deb" | grep -v '^d' | sed -E 's/^([^ ]+) +[^ ]+ +([0-9]+) +[^ ]+ +[^ ]+ +/  \1 \2  /'
    done
    echo
    tests/package/check_packages.sh "${debs[@]}"
}

usage() {
    cat <<USAGE
usage: ./run.sh COMMAND
  bench      install what is missing, build build-bench/ (Release) and print the benchmark tables
  demo       install what is missing, build build/bin/hostlink and run its demo on a simulated PLC
  test       install what is missing, build into build/ and run the whole test suite
  test-arm   the same for 32-bit ARM (armhf): cross-build into build-arm/, run under qemu-arm
  test-asan  the same with AddressSanitizer and UndefinedBehaviorSanitizer, into build-asan/
  package    build Debian packages for amd64 and armhf into dist/ and check them unpacked into a scratch root
  fuzz [SECONDS]
             build the libFuzzer targets with clang into build-fuzz/ and run each for SECONDS (default 60)
  soak [SECONDS [SEED]]
             build into build/ and drive the plugin against a misbehaving simulated PLC for SECONDS (default 120)
  test-valgrind
             build into build/ and run the end-to-end test programs under valgrind's memcheck
USAGE
}

case "${1:-}" in
    bench) shift; cmd_bench "$@" ;;
    demo) shift; cmd_demo "$@" ;;
    test) shift; cmd_test "$@" ;;
    test-arm) shift; cmd_test_arm "$@" ;;
    test-asan) shift; cmd_test_asan "$@" ;;
    package) shift; cmd_package "$@" ;;
    fuzz) shift; cmd_fuzz "$@" ;;
    soak) shift; cmd_soak "$@" ;;
    test-valgrind) shift; cmd_test_valgrind "$@" ;;
    *) usage; exit 64 ;;
esac
