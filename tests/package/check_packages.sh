#!/usr/bin/env bash
# check_packages.sh AMD64_DEB ARMHF_DEB
#
# Unpacks each Debian package into a scratch root, as a user deploys it, and
# checks what a target depends on: the files shipped and nothing else, a
# plugin without a RUNPATH (in a host it must bind to the host's own
# libvemo.so.1), a hostlink whose RUNPATH is relative, and a hostlink demo
# that runs from the scratch root with the plugin and libvemo.so.1 loaded from
# there. The armhf package runs under qemu-arm. lintian then holds each
# package to Debian's rules: any error or warning fails.
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 AMD64_DEB ARMHF_DEB" >&2; exit 64; }

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

private=usr/lib/omronhostlink
plugin=$private/libOmronHostlink.so
# The link in the host's plugin folder (HOSTLINK_HOST_PLUGIN_DIR's default).
host_plugin_link=usr/lib/vemo/plugins/libOmronHostlink.so
doc=usr/share/doc/omron-hostlink
# Every entry that is not a folder. No headers, static libraries, namelinks,
# test programs or ld.so configuration, and no shared object outside the
# private folder, where it could shadow a host's own copy.
expected_files="./usr/bin/hostlink
./usr/bin/plcsim
./$plugin
./$private/libvemo.so.1 -> libvemo.so.1.0.7
./$private/libvemo.so.1.0.7
./$host_plugin_link -> ../../omronhostlink/libOmronHostlink.so
./$doc/changelog.Debian.gz
./$doc/copyright
./usr/share/bash-completion/completions/hostlink
./usr/share/lintian/overrides/omron-hostlink
./usr/share/man/man1/hostlink.1.gz
./usr/share/man/man1/plcsim.1.gz"

# check_package DEB ARCH ELF_PLUGIN ELF_PROGRAM [RUNNER...]
check_package() {
    local deb=$1 arch=$2 plugin_kind=$3 program_kind=$4
    shift 4
    local name root dynamic files depends
    name=$(basename "$deb")
    root=$scratch/$arch
    echo "== $name"

    [ "$(dpkg-deb -f "$deb" Package)" = omron-hostlink ] || fail "$name: package is '$(dpkg-deb -f "$deb" Package)'"
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$name: architecture is '$(dpkg-deb -f "$deb" Architecture)', not $arch"
    depends=$(dpkg-deb -f "$deb" Depends)
    [[ $depends =~ (^|,\ )libqt5core5a( |,|$) ]] || fail "$name: does not depend on libqt5core5a: '$depends'"

    files=$(dpkg-deb -c "$deb" | grep -v '^d' | sed -E 's/^([^ ]+ +){5}//' | sort)
    if [ "$files" != "$(sort <<<"$expected_files")" ]; then
        fail "$name: holds other files than expected (<: expected, >: packaged)"
        diff <(sort <<<"$expected_files") <(echo "$files") >&2 || true
    fi

    # No maintainer scripts: nothing to run at installation, and in
    # particular no ldconfig for the private folder, which is off its path.
    local control
    control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -v '/$' | sort | paste -sd ' ')
    [ "$control" = "./control ./md5sums" ] || fail "$name: control archive holds $control"

    mkdir -p "$root"
    dpkg -x "$deb" "$root"
    [ "$(readlink -f "$root/$host_plugin_link")" = "$root/$plugin" ] \
        || fail "$name: $host_plugin_link does not lead to the plugin"

    local kind
    kind=$(file -b "$root/$plugin")
    [[ $kind == "$plugin_kind"* ]] || fail "$name: plugin is '$kind', not '$plugin_kind'"
    kind=$(file -b "$root/usr/bin/hostlink")
    [[ $kind == "$program_kind"* ]] || fail "$name: hostlink is '$kind', not '$program_kind'"

    dynamic=$(readelf -d "$root/$plugin")
    grep -q 'NEEDED.*\[libvemo\.so\.1\]' <<<"$dynamic" || fail "$name: plugin does not need libvemo.so.1"
    if grep -E '\((RPATH|RUNPATH)\)' <<<"$dynamic"; then
        fail "$name: plugin has a library search path"
    fi
    dynamic=$(readelf -d "$root/usr/bin/hostlink")
    if grep -E '\(RPATH\)' <<<"$dynamic"; then
        fail "$name: hostlink has an RPATH, which would also bind the plugin's libraries"
    fi
    local runpath
    runpath=$(sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p' <<<"$dynamic")
    [ "$runpath" = '$ORIGIN/../lib/omronhostlink' ] || fail "$name: hostlink's RUNPATH is '$runpath'"

    # The demo from a neutral folder, with nothing in the environment that
    # could point at a build tree; the loader's trace tells where each object
    # came from.
    local out=$scratch/$arch-demo.out trace=$scratch/$arch-demo.trace status=0
    (cd "$scratch" && env -u LD_LIBRARY_PATH -u QT_PLUGIN_PATH LD_DEBUG=libs \
        "$@" "$root/usr/bin/hostlink" demo >"$out" 2>"$trace") || status=$?
    if [ $status -ne 0 ] || ! grep -q '^Read back:' "$out"; then
        fail "$name: hostlink demo from $root exited with $status"
        cat "$out"
        grep -v '^ *[0-9]*:' "$trace" >&2 || true
    fi
    local object loaded count path
    for object in libvemo.so.1 libOmronHostlink.so; do
        loaded=$(sed -n "s/^ *[0-9]*:[[:space:]]*calling init: \(.*\/$object\)$/\1/p" "$trace")
        count=$(grep -c . <<<"$loaded" || true)
        if [ "$count" -ne 1 ]; then
            fail "$name: $object was loaded $count times"
            [ -z "$loaded" ] || echo "$loaded" >&2
            continue
        fi
        path=$(realpath -m -s "$loaded")
        [ "$path" = "$root/$private/$object" ] || fail "$name: $object came from $path, not from $root/$private"
        echo "$object loaded from $path"
    done
    echo "demo: $(grep -c . "$out") lines of output, exit status $status"
    local version
    version=$(cd "$scratch" && "$@" "$root/usr/bin/plcsim" --version 2>&1) || fail "$name: plcsim --version failed"
    [[ $version == "plcsim "[0-9]* ]] || fail "$name: plcsim --version says '$version'"
    check_manual_page "$name" "$root/usr/share/man/man1/hostlink.1.gz" \
        NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS ITEMS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "SEE ALSO"
    check_manual_page "$name" "$root/usr/share/man/man1/plcsim.1.gz" \
        NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO"
    run_lintian "$deb"
}

# check_manual_page NAME PAGE SECTION...: man shows the packaged page without
# a warning, with every section named.
check_manual_page() {
    local name=$1 page=$2 shown warnings section missing=()
    shift 2
    warnings=$(MANWIDTH=80 man --warnings=all -P cat -l "$page" 2>&1 >/dev/null || true)
    shown=$(MANWIDTH=80 man -P cat -l "$page" 2>/dev/null || true)
    [ -z "$warnings" ] || fail "$name: man warns about the manual page: $warnings"
    for section in "$@"; do
        grep -qx "$section" <<<"$shown" || missing+=("$section")
    done
    if [ ${#missing[@]} -ne 0 ]; then
        fail "$name: the manual page lacks ${missing[*]}"
    else
        echo "manual page $(basename "$page"): $(grep -c . <<<"$shown") lines, every section"
    fi
}

# run_lintian DEB: any error or warning of lintian's fails.
run_lintian() {
    local deb=$1 report found
    report=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v '^running with root privileges' || true)
    [ -z "$report" ] || echo "$report"
    found=$(grep -E '^[EW]: ' <<<"$report" || true)
    if [ -n "$found" ]; then
        fail "$(basename "$deb"): lintian reports errors or warnings"
    else
        echo "lintian: no errors or warnings"
    fi
}

check_package "$1" amd64 "ELF 64-bit LSB shared object, x86-64" "ELF 64-bit LSB pie executable, x86-64"
# Alone, the plugin must not find the private copy: in a host it binds to the
# host's libvemo.so.1, wherever that is.
resolved=$(env -u LD_LIBRARY_PATH ldd "$scratch/amd64/$plugin" | sed -n 's/^[[:space:]]*libvemo\.so\.1 => \(.*\)$/\1/p')
case $resolved in
    "$scratch"/*) fail "plugin alone binds to the packaged libvemo.so.1: $resolved" ;;
    "") fail "ldd lists no libvemo.so.1 for the plugin" ;;
    "not found") echo "plugin alone: finds no libvemo.so.1, as meant (in a host it binds to the host's)" ;;
    *) echo "plugin alone: binds to the libvemo.so.1 at $resolved, not to the packaged one" ;;
esac

check_package "$2" armhf "ELF 32-bit LSB shared object, ARM, EABI5" "ELF 32-bit LSB pie executable, ARM, EABI5" qemu-arm -L /

if [ $failures -ne 0 ]; then
    echo "check_packages: $failures failure(s)" >&2
    exit 1
fi
echo "check_packages: both packages passed"
