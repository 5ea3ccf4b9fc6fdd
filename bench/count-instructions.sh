#!/bin/sh
# Instructions per sample, counted by callgrind over the fixed-length
# benchmark runs (102,400 timed samples each): the engine (processSample, the
# plain path, and processBlock), the processor with the default program and,
# when built, the VST3 in JUCE's host (and the peer beside it, if installed),
# and the instructions each of three instances takes to be created and
# prepared in a fresh process (empty settings folder: the first one writes
# the factory bank).
# Usage: bench/count-instructions.sh [build folder] [benchmark filter regex]
set -eu

build=${1:-build}
filter=${2:-'(SoundEngine_(Block_)?(Idle|Chord|ChordAllEffects|EveryKey)/48000|ProcessorWorkload_.*|Host_Render_.*)/iterations'}
bench="$build/bench/mrv_bench"
host="$build/bench/mrv_host_bench_artefacts/Release/mrv_host_bench"
samples=102400
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

count () # program toggle name label
{
    out="$scratch/callgrind.out"
    rm -f "$out"
    valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect="$2" \
        "$1" --benchmark_filter="^$3\$" >/dev/null 2>&1 || true
    total=$(sed -n 's/^summary: *//p' "$out" 2>/dev/null | head -n 1)
    if [ -n "$total" ] && [ "$total" -gt 0 ]; then
        printf '%-60s %8d Ir/sample\n' "$4" $((total / samples))
    fi
}

"$bench" --benchmark_list_tests --benchmark_filter="$filter" 2>/dev/null | while read -r name; do
    case "$name" in
        SoundEngine_*) count "$bench" '*renderMeasuredBlock*' "$name" "$name" ;;
        ProcessorWorkload_*) count "$bench" '*renderTimedBlock*' "$name" "$name" ;;
    esac
done

if [ -x "$host" ]; then
    "$host" --benchmark_list_tests --benchmark_filter="$filter" 2>/dev/null | while read -r name; do
        count "$host" '*renderMrvBlock*' "$name" "$name (MRV-II VST3)"
        count "$host" '*renderPeerBlock*' "$name" "$name (peer LV2)"
    done
fi

# Instances: every process the benchmark starts is counted, one dump per
# instance (the benchmark's own process creates none).
if [ -x "$host" ] && [ "${MRV_COUNT_INSTANCES:-1}" = 1 ]; then
    mkdir -p "$scratch/instances"
    valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$scratch/instances/out.%p" \
        --toggle-collect='*load(juce::PluginDescription const&, int)' --dump-after='*load(juce::PluginDescription const&, int)' \
        "$host" --benchmark_filter='^Host_Instantiate_MRVII' >/dev/null 2>&1 || true
    for process in "$scratch"/instances/out.*; do
        case "${process##*/}" in *.*.*) continue ;; esac
        n=0
        for part in "$process".*; do
            [ -f "$part" ] || continue
            n=$((n + 1))
            total=$(sed -n 's/^summary: *//p' "$part" | head -n 1)
            if [ -n "$total" ]; then
                printf '%-60s %8d M instructions\n' "Host_Instantiate_MRVII instance $n" $((total / 1000000))
            fi
        done
    done
fi
