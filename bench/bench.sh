#!/usr/bin/env bash
# Runs the benchmarks of one build and prints their tables:
#   bench/bench.sh BUILD_DIR
# Exchanges and CPU against the simulated PLC (bench_exchange), block reads
# against one read per item on a line paced both ways (bench_blocks), a field
# line with a dead unit and bad FCS (bench_fieldline), instructions
# per item under callgrind (bench_instructions), the resident size after many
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

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# total_ir KIND N: instructions callgrind counts for N items of KIND.
total_ir() {
    local out=$scratch/callgrind.$1.$2
    valgrind --tool=callgrind -q --callgrind-out-file="$out" "$bin/bench_instructions" "$1" "$2" >&2
    sed -n 's/^totals: *//p' "$out"
}

echo
echo "== Instructions per item (valgrind --tool=callgrind, Ir; ($MANY items - $FEW items) / $((MANY - FEW))) =="
printf '%-44s %14s %14s %12s\n' "protocol work" "Ir ($FEW)" "Ir ($MANY)" "Ir per item"
for kind in read write bit; do
    case $kind in
        read) what="read Int16: mkReadCmd+takeAnswer+formatResponse" ;;
        write) what="write Int16: mkWriteCmd" ;;
        bit) what="write Bool: word read and bit write, both answers" ;;
    esac
    few=$(total_ir "$kind" "$FEW")
    many=$(total_ir "$kind" "$MANY")
    printf '%-44s %14d %14d %12d\n' "${what%%:*}" "$few" "$many" $(((many - few) / (MANY - FEW)))
    printf '  %s\n' "${what#*: }"
done

"$bin/bench_memory"

echo
echo "== Protocol micro-benchmarks (Google Benchmark) =="
"$bin/bench_protocol" --benchmark_min_time=0.2
