#!/usr/bin/env bash
# Runs the benchmarks of one build and prints their tables:
#   bench/bench.sh BUILD_DIR
# Exchanges and CPU against the simulated PLC (bench_exchange), block reads
# against one read per item on a line paced both ways (bench_blocks), a field
# line with a dead unit and bad FCS (bench_fieldline), reads through ser2net
# over loopback, raw and RFC 2217, against the pty, and what a call pays for
# its connection (bench_deviceserver), instructions per item
# under callgrind (bench_instructions: the protocol's work, and the plugin's
# whole read call), the resident size after many
# items (bench_memory), then the protocol micro-benchmarks (bench_protocol).
set -euo pipefail

build=${1:?usage: bench/bench.sh BUILD_DIR}
bin=$build/bin

# Instructions counted at two item counts; their difference over the extra
# items leaves out start-up and the first items' one-off work.
FEW=1000
MANY=11000

"$bin/bench_exchange"
"$bin/bench_blocks"
"$bin/bench_fieldline"
"$bin/bench_deviceserver"

scratch=$(mktemp -d)
plcsim_pid=
cleanup() {
    [ -z "$plcsim_pid" ] || kill "$plcsim_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# total_ir KIND N [ARGS...]: instructions callgrind counts for N items of KIND.
total_ir() {
    local out=$scratch/callgrind.$1.$2
    valgrind --tool=callgrind -q --callgrind-out-file="$out" "$bin/bench_instructions" "$@" >&2
    sed -n 's/^totals: *//p' "$out"
}

# call_ir N PORT: instructions of the plugin's readData alone, for N items.
call_ir() {
    local out=$scratch/callgrind.call.$1
    valgrind --tool=callgrind -q --collect-atstart=no --toggle-collect='*Hostlink::readData*' \
        --callgrind-out-file="$out" "$bin/bench_instructions" call "$@" >&2
    sed -n 's/^totals: *//p' "$out"
}

# row NAME FEW_IR MANY_IR EXPLANATION: one line of the table; sets per_item.
per_item=0
row() {
    per_item=$((($3 - $2) / (MANY - FEW)))
    printf '%-44s %14d %14d %12d\n' "$1" "$2" "$3" "$per_item"
    printf '  %s\n' "$4"
}

# goal FIGURE LIMIT TEXT: a goal line, kept for after the table.
goals=()
goal() {
    local verdict=met
    [ "$1" -le "$2" ] || verdict=MISSED
    goals+=("$(printf '  %-6s %s: %d per item (goal: at most %d)' "$verdict" "$3" "$1" "$2")")
}

echo
echo "== Instructions per item (valgrind --tool=callgrind, Ir; ($MANY items - $FEW items) / $((MANY - FEW))) =="
printf '%-44s %14s %14s %12s\n' "work" "Ir ($FEW)" "Ir ($MANY)" "Ir per item"
for kind in read write bit; do
    case $kind in
        read) what="read Int16: mkReadCmd+takeAnswer+formatResponse" ;;
        write) what="write Int16: mkWriteCmd" ;;
        bit) what="write Bool: word read and bit write, both answers" ;;
    esac
    row "${what%%:*}" "$(total_ir "$kind" "$FEW")" "$(total_ir "$kind" "$MANY")" "${what#*: }"
    [ "$kind" != read ] || goal "$per_item" 4493 "read Int16, protocol work"
done

# The whole call against a simulated PLC in a process of its own, so that
# only the host's side is counted; the simulator answers at once.
"$bin/plcsim" >"$scratch/plcsim.out" &
plcsim_pid=$!
port=
for _ in $(seq 50); do
    port=$(head -n 1 "$scratch/plcsim.out")
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "bench.sh: plcsim printed no port" >&2; exit 1; }
row "read call, Int16, one command per item" "$(call_ir "$FEW" "$port")" "$(call_ir "$MANY" "$port")" \
    "the loaded plugin's readData: log lines, properties, line and protocol (plcsim in its own process)"
goal "$per_item" 7500 "read call, Int16, whole plugin call"
kill "$plcsim_pid"
wait "$plcsim_pid" 2>/dev/null || true
plcsim_pid=
echo "Goals:"
printf '%s\n' "${goals[@]}"

"$bin/bench_memory"

echo
echo "== Protocol micro-benchmarks (Google Benchmark) =="
"$bin/bench_protocol" --benchmark_min_time=0.2
