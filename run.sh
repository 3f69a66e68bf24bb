#!/usr/bin/env bash
# The project's one entry point: ./run.sh COMMAND (see README.md).
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"

JOBS=$(nproc)
BASE_PACKAGES=(cmake make g++ pkg-config qtbase5-dev libgtest-dev libgmock-dev googletest libbenchmark-dev)

# Installs the Debian packages that are absent, and only those, so a second run
# installs nothing and needs no network.
need_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "run.sh: installing ${missing[*]}"
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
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

usage() {
    cat <<USAGE
usage: ./run.sh COMMAND
  test    install what is missing, build into build/ and run the whole test suite
USAGE
}

case "${1:-}" in
    test) shift; cmd_test "$@" ;;
    *) usage; exit 64 ;;
esac
