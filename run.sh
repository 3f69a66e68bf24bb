#!/usr/bin/env bash
# The project's one entry point: ./run.sh COMMAND (see README.md).
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"

# Parallel jobs for builds and test runs; JOBS in the environment caps them.
JOBS=${JOBS:-$(nproc)}
# man-db: the tests read the built manual page as man shows it; ser2net: the
# device server the tests of network ports (socket://) run against.
BASE_PACKAGES=(cmake make g++ pkg-config qtbase5-dev libgtest-dev libgmock-dev googletest libbenchmark-dev man-db
               ser2net)
# The peer the exchange benchmarks are compared with, and the instruction counter.
BENCH_PACKAGES=(libmodbus-dev valgrind)

# The build machine's own ser2net serves the armhf tests too: they start it as
# a program of its own.
ARM_PACKAGES=(cmake make file qemu-user qemu-user-binfmt g++-arm-linux-gnueabihf qtbase5-dev-tools
              qtbase5-dev:armhf libgtest-dev:armhf libgmock-dev:armhf man-db ser2net)
# dpkg-shlibdeps (dpkg-dev) works out the packages' dependencies; lintian
# checks them against Debian's rules; man shows the packaged manual page.
PACKAGE_PACKAGES=(dpkg-dev file binutils lintian man-db)
# The sanitizer runtimes (libasan, libubsan, libtsan) come with g++ itself.
# libFuzzer and clang's sanitizer runtimes are in libclang-rt-14-dev.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
FUZZ_TARGETS=(fuzz_answer fuzz_address fuzz_write)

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

# The build set-ups are the presets of CMakePresets.json; each configure
# preset has a build preset of the same name, and the test suites a test
# preset and a workflow preset.

# build PRESET: configures the preset's folder, then builds it.
build() {
    cmake --preset "$1"
    cmake --build --preset "$1" -j "$JOBS"
}

# run_suite PRESET DIR: the built suite of the preset; a test that did not
# run (a skip, a missing program) fails the command, since these builds exist
# to run it all.
run_suite() {
    local dir=$2
    run_ctest "$dir" ctest --preset "$1" -j "$JOBS"
}

# run_ctest DIR CTEST_COMMAND...: runs it with its output kept in
# DIR/ctest.log, and fails when a test did not run.
run_ctest() {
    local dir=$1
    shift
    "$@" 2>&1 | tee "$dir/ctest.log"
    if grep -q '^The following tests did not run' "$dir/ctest.log"; then
        echo "run.sh: some tests did not run in $dir" >&2
        exit 1
    fi
}

cmd_test() {
    need_packages "${BASE_PACKAGES[@]}"
    build default
    run_suite default build
}

# The embedded default: the hostlink program's demo, a simulated PLC in the
# same process written and read back through the plugin. Builds only the
# program and the plugin it loads.
cmd_demo() {
    need_packages "${BASE_PACKAGES[@]}"
    cmake --preset default
    cmake --build --preset default -j "$JOBS" --target hostlink
    build/bin/hostlink demo "$@"
}

# The benchmark tables (bench/bench.sh): exchanges and CPU of the plugin
# against the simulated PLC beside a floor and libmodbus, reads through
# ser2net against the pty, instructions per item under callgrind, resident
# size after many items. A Release build of
# its own, so that the figures are those of optimised code.
cmd_bench() {
    need_packages "${BASE_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
    build bench
    bench/bench.sh build-bench
}

cmd_test_arm() {
    need_architecture armhf
    need_packages "${ARM_PACKAGES[@]}"
    need_binfmt qemu-arm
    build arm
    local plugin=build-arm/lib/libOmronHostlink.so kind
    kind=$(file -b "$plugin")
    echo "run.sh: $plugin: $kind"
    [[ $kind == "ELF 32-bit LSB shared object, ARM, EABI5"* ]] || { echo "run.sh: $plugin is no armhf shared object" >&2; exit 1; }
    run_suite arm build-arm
}

# The sanitizers' options are the presets' environment, which their build
# inherits too: gtest_discover_tests runs every test program once at build
# time to list its tests.
cmd_test_asan() {
    need_packages "${BASE_PACKAGES[@]}"
    build asan
    run_suite asan build-asan
}

cmd_test_tsan() {
    need_packages "${BASE_PACKAGES[@]}"
    build tsan
    run_suite tsan build-tsan
}

# fuzz [SECONDS]: every fuzz target for SECONDS (default 60), all at once.
# New inputs go to build-fuzz/corpus/; the seeds in tests/fuzz/corpus/ are
# only read. A crash or a failed property leaves its input in
# build-fuzz/artifacts/ and fails the command.
cmd_fuzz() {
    local seconds=${1:-60} target failed=0
    need_packages "${BASE_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
    build fuzz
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

# soak [SECONDS [SEED]]: the loaded plugin against a simulated PLC that
# misbehaves at random, for SECONDS (default 120); the seed it prints repeats
# a run. A wrong value, a wrong outcome or a leak fails the command.
cmd_soak() {
    local seconds=${1:-120}
    need_packages "${BASE_PACKAGES[@]}"
    build default
    build/bin/hostlink_soak "$seconds" ${2:+"$2"}
}

# test-valgrind: the end-to-end tests (label e2e: the plugin loaded from its
# file, or the hostlink program, driven against the simulated PLC) under
# memcheck, with tests/valgrind.supp; a memory error or a definite leak fails
# its test. The reports are in build/Testing/Temporary/MemoryChecker.*.log.
# valgrind's options are in CMakeLists.txt; ctest 3.25 takes -T only from
# the build folder's own configuration, not with a test preset.
cmd_test_valgrind() {
    need_packages "${BASE_PACKAGES[@]}" valgrind
    build default
    run_ctest build ctest --test-dir build -T memcheck -L '^e2e$' --output-on-failure --no-tests=error \
        --timeout 300 -j "$JOBS"
}

# cpack's output without its warnings about the maintainer scripts that
# cmake/packaging.cmake names without files: that they are missing is the
# point of them (they keep CPack's own scripts out), and cpack says so in
# three lines for each. Any other warning passes.
without_named_scripts() {
    awk '
        held == 0 && /^CPack Warning: Adding file to tar:$/ { block = $0; held = 1; next }
        held == 1 { block = block "\n" $0; held = 2; next }
        held == 2 { held = 0; if ($0 ~ /^#missing file: .*\/cmake\/debian\/no-such-file\//) next; print block }
        { print }'
}

# The Debian packages for amd64 and armhf, from Release builds without tests
# into build-pkg/ and build-pkg-arm/, put into dist/ and then checked as
# installed into a scratch root, and by lintian.
cmd_package() {
    need_architecture armhf
    need_packages "${BASE_PACKAGES[@]}" "${ARM_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
    rm -f dist/omron-hostlink_*.deb
    local preset debs=() deb log
    for preset in pkg pkg-arm; do
        build "$preset"
        log=$(cpack --preset "$preset" 2>&1)
        without_named_scripts <<<"$log"
        rm -rf dist/_CPack_Packages
        deb=$(sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' <<<"$log")
        [ -f "$deb" ] || { echo "run.sh: cpack for $preset made no package" >&2; exit 1; }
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
  test-tsan  the same with ThreadSanitizer, into build-tsan/
  package    build Debian packages for amd64 and armhf into dist/ and check them unpacked into a scratch root
  fuzz [SECONDS]
             build the libFuzzer targets with clang into build-fuzz/ and run each for SECONDS (default 60)
  soak [SECONDS [SEED]]
             build into build/ and drive the plugin against a misbehaving simulated PLC for SECONDS (default 120)
  test-valgrind
             build into build/ and run the end-to-end tests under valgrind's memcheck (ctest -T memcheck)
USAGE
}

case "${1:-}" in
    bench) shift; cmd_bench "$@" ;;
    demo) shift; cmd_demo "$@" ;;
    test) shift; cmd_test "$@" ;;
    test-arm) shift; cmd_test_arm "$@" ;;
    test-asan) shift; cmd_test_asan "$@" ;;
    test-tsan) shift; cmd_test_tsan "$@" ;;
    package) shift; cmd_package "$@" ;;
    fuzz) shift; cmd_fuzz "$@" ;;
    soak) shift; cmd_soak "$@" ;;
    test-valgrind) shift; cmd_test_valgrind "$@" ;;
    *) usage; exit 64 ;;
esac
