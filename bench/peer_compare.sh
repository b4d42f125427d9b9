#!/usr/bin/env bash
# Times netrel-cli's exact analysis and another exact tool on the same
# questions, each as a whole process, in alternating runs, and prints the
# medians of the wall time and of the peak memory with both answers.
#
#   bench/peer_compare.sh PEER [RUNS] [QUESTION ...]
#
# PEER is the other tool's binary: it takes `-vertex --vertexfile=V GRAPH
# TERMINALS P`, nodes failing too (all nodes joined: every node a terminal),
# and prints its reliability last on its error stream as "prob = X". The files
# come from netrel-peer-input, with the ties in the order in which netrel's
# sweep decides them. RUNS (default 3) runs of each, alternating; QUESTION
# names (default all of them) pick from the list below: the wide questions,
# then zoo-NAME for each Zoo network of the tests, first node to last.
# netrel answers more than the other tool: its mean time to failure, lives,
# the importance of every element and the cut sets come in the same run.
#
# Needs the Release build: cmake --preset release && cmake --build --preset release
set -euo pipefail

if [[ $# -lt 1 ]]; then
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
    exit 2
fi
peer=$1
runs=${2:-3}
shift $(($# >= 2 ? 2 : 1))
root=$(cd "$(dirname "$0")/.." && pwd)
cli=$root/build/release/cli/netrel-cli
tool=$root/build/release/bench/netrel-peer-input
for binary in "$cli" "$tool" "$peer"; do
    [[ -x $binary ]] || { echo "peer_compare.sh: no program $binary" >&2; exit 2; }
done
[[ -x /usr/bin/time ]] || { echo "peer_compare.sh: needs /usr/bin/time" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tool" grid 10 "$work/grid10.gml"
"$tool" complete 12 "$work/k12.gml"
kdl=$root/tests/data/networks/Kdl.gml

node_rate=1e-5
tie_rate=1e-4
at=1000

# name, network, terminals ("all" or nodes joined by commas).
questions=(
    "grid10-corners $work/grid10.gml 0,99"
    "grid10-all $work/grid10.gml all"
    "k12-ends $work/k12.gml 0,11"
    "k12-all $work/k12.gml all"
    "kdl-ends $kdl 0,753"
    "kdl-3 $kdl 0,376,753"
    "kdl-5 $kdl 0,200,400,600,753"
    "kdl-all $kdl all"
)
# Every Zoo network kept with the tests, from its first node to its last.
for file in "$root"/tests/data/networks/*.gml; do
    last=$(($(grep -cE '^\s*node \[' "$file") - 1))
    questions+=("zoo-$(basename "$file" .gml) $file 0,$last")
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs a command under /usr/bin/time; appends "seconds kilobytes" to $1 and
# keeps its error stream in $2.
# The wall time comes from the clock around it: /usr/bin/time's own is in
# hundredths, coarser than the smaller questions take.
timed() {
    local into=$1 errors=$2
    shift 2
    local began ended
    began=$(date +%s%N)
    /usr/bin/time -o "$work/time" -f "%M" "$@" >"$work/out" 2>"$errors" || true
    ended=$(date +%s%N)
    echo "$(awk -v ns=$((ended - began)) 'BEGIN { printf "%.4f", ns / 1e9 }') $(tail -1 "$work/time")" >>"$into"
}

printf '%-16s %10s %10s %12s %12s  %-22s %-22s\n' question netrel_s peer_s netrel_MB peer_MB netrel_R peer_R
for entry in "${questions[@]}"; do
    read -r name network terminals <<<"$entry"
    if [[ $# -gt 0 && ! " $* " =~ " $name " ]]; then continue; fi
    prefix=$work/$name
    "$tool" question "$network" "$node_rate" "$tie_rate" "$at" "$terminals" "$prefix"
    if [[ $terminals == all ]]; then
        netrel_args=(--all-terminal)
    else
        IFS=, read -r -a nodes <<<"$terminals"
        netrel_args=(--start "${nodes[0]}" --end "${nodes[-1]}")
        [[ ${#nodes[@]} -gt 2 ]] && netrel_args+=(--terminals "$terminals")
    fi
    : >"$work/netrel.times"
    : >"$work/peer.times"
    for ((run = 0; run < runs; ++run)); do
        timed "$work/netrel.times" "$work/netrel.err" "$cli" --network "$network" --exact --at "$at" --trials 100 \
            --tie-rate "$tie_rate" --node-rates "$node_rate" --seed 1 "${netrel_args[@]}"
        netrel_R=$(awk '$1 == "R(t)" { print $2 }' "$work/out")
        cp "$work/out" "$work/netrel.out"
        timed "$work/peer.times" "$work/peer.err" "$peer" -vertex "--vertexfile=$prefix.v" \
            "$prefix.graph" "$prefix.terminals" "$prefix.p"
        peer_R=$({ grep -o 'prob = [^ ,]*' "$work/peer.err" || true; } | tail -1 | cut -d' ' -f3)
    done
    [[ -n $netrel_R ]] || netrel_R="($(tail -1 "$work/netrel.err"))"
    [[ -n $peer_R ]] || peer_R="(no answer)"
    printf '%-16s %10s %10s %12.0f %12.0f  %-22s %-22s\n' "$name" \
        "$(cut -d' ' -f1 "$work/netrel.times" | median)" "$(cut -d' ' -f1 "$work/peer.times" | median)" \
        "$(cut -d' ' -f2 "$work/netrel.times" | median | awk '{ print $1 / 1024 }')" \
        "$(cut -d' ' -f2 "$work/peer.times" | median | awk '{ print $1 / 1024 }')" "$netrel_R" "$peer_R"
done
